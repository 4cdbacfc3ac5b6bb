// PairCounts: how many times each pair of small numbers (the places of two answers in their
// tables, say) was counted: a grid while the two make a small one, a table of the pairs that
// occur past that, so that memory grows with the pairs seen, not with the records.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/answer_counts.h"

namespace quill::cli {

class PairCounts {
 public:
  // Counts the pair once more (`times` more, above 0); true when it is counted for the first
  // time.
  bool add(std::size_t first, std::size_t second, long long times = 1) {
    if (!sparse_) {
      if (first < rows_ && second < width_) [[likely]] {
        return addToCell(grid_[first * width_ + second], times);
      }
      regrid(first, second);
      if (!sparse_) return addToCell(grid_[first * width_ + second], times);
    }
    char key[8];
    const std::size_t before = sparseTable_.distinct();
    sparseTable_.add(keyOf(key, first, second), times);
    return sparseTable_.distinct() != before;
  }
  std::size_t bytesHeld() const {
    return grid_.capacity() * sizeof(long long) + sparseTable_.bytesHeld();
  }
  // Forgets every count, and the memory they took.
  void clear() { *this = PairCounts(); }
  // Calls each(first, second, count) for every pair counted.
  template <typename Each>
  void forEach(Each each) const {
    if (!sparse_) {
      for (std::size_t i = 0; i < rows_; ++i) {
        for (std::size_t j = 0; j < width_; ++j) {
          if (grid_[i * width_ + j] != 0) each(i, j, grid_[i * width_ + j]);
        }
      }
      return;
    }
    for (const AnswerCounts::Entry& e : sparseTable_.entries()) {
      std::uint32_t a = 0;
      std::uint32_t b = 0;
      std::memcpy(&a, e.key.data(), 4);
      std::memcpy(&b, e.key.data() + 4, 4);
      each(a, b, e.count);
    }
  }

 private:
  static constexpr std::size_t kMostCells = std::size_t{1} << 20;  // 8 MB of counts

  static bool addToCell(long long& cell, long long times) {
    const bool fresh = cell == 0;
    cell += times;
    return fresh;
  }
  static std::string_view keyOf(char (&key)[8], std::size_t first, std::size_t second) {
    const auto a = static_cast<std::uint32_t>(first);
    const auto b = static_cast<std::uint32_t>(second);
    std::memcpy(key, &a, 4);
    std::memcpy(key + 4, &b, 4);
    return std::string_view(key, 8);
  }
  // Makes room for the pair, or moves every count to the table when the grid would be too big.
  void regrid(std::size_t first, std::size_t second) {
    std::size_t rows = std::max<std::size_t>(rows_, 16);
    std::size_t width = std::max<std::size_t>(width_, 16);
    while (rows <= first) rows *= 2;
    while (width <= second) width *= 2;
    if (rows * width > kMostCells) {
      forEach([this](std::size_t i, std::size_t j, long long count) {
        char key[8];
        sparseTable_.add(keyOf(key, i, j), count);
      });
      grid_ = {};
      sparse_ = true;
      return;
    }
    std::vector<long long> grid(rows * width, 0);
    for (std::size_t i = 0; i < rows_; ++i) {
      for (std::size_t j = 0; j < width_; ++j) grid[i * width + j] = grid_[i * width_ + j];
    }
    grid_ = std::move(grid);
    rows_ = rows;
    width_ = width;
  }

  std::vector<long long> grid_;
  std::size_t rows_ = 0;
  std::size_t width_ = 0;
  bool sparse_ = false;
  AnswerCounts sparseTable_;
};

}  // namespace quill::cli
