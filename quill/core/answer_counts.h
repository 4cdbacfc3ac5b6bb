// AnswerCounts: how many times each distinct answer (any bytes) was seen, in a hash table keyed
// by the answer's bytes. Memory grows with the distinct answers only: each costs its bytes once
// and about 56 bytes of table, whatever the number of records counted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quill::cli {

class AnswerCounts {
 public:
  AnswerCounts();

  // Counts `key` once more (`times` more) and returns its place in entries().
  std::size_t add(std::string_view key, long long times = 1);

  struct Entry {
    std::string_view key;  // valid while the table lives and nothing is added
    long long count = 0;
  };
  // Every key counted and its count, in the order first seen.
  std::vector<Entry> entries() const;
  std::size_t distinct() const { return items_.size(); }
  // The bytes the table holds.
  std::size_t bytesHeld() const;

 private:
  struct Item {
    std::uint64_t hash;
    std::uint64_t keyAt;  // in keys_
    std::uint64_t length;
    long long count;
  };
  void grow();
  std::size_t find(std::uint64_t hash, std::string_view key) const;

  std::vector<std::uint32_t> slots_;  // index + 1 into items_, 0 for a free slot
  std::vector<Item> items_;
  std::string keys_;
  std::uint64_t mask_;
  // The key seen last: runs of one answer (a file in the order of one field) count at once.
  std::uint32_t last_ = 0;
};

// The hash of a key, from its bytes eight at a time.
std::uint64_t hashBytes(std::string_view bytes);

}  // namespace quill::cli
