// AnswerCounts: how many times each distinct answer (any bytes) was seen, in a hash table keyed
// by the answer's bytes. Memory grows with the distinct answers only: each costs its bytes once
// and about 80 bytes of table, whatever the number of records counted. An answer of up to 16
// bytes is held in its slot as two words, so that finding it reads no other memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quill::cli {

class AnswerCounts {
 public:
  AnswerCounts();

  // Counts `key` once more (`times` more) and returns its place in entries(). A key held in its
  // slot and found at its first probe takes no call.
  std::size_t add(std::string_view key, long long times = 1) {
    return addWords(wordsOf(key), key, times);
  }
  // As add, for a key whose bytes are followed by at least 16 more that may be read (a held
  // line's item in the reader's buffer): its words are read without a branch on its length.
  std::size_t addFollowed(std::string_view key) { return addWords(followedWordsOf(key), key, 1); }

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
  // A key as two words and its length: its bytes themselves for up to 16 bytes (the first eight
  // and the rest, each padded with zero bytes), else a hash of them.
  struct Words {
    std::uint64_t first;
    std::uint64_t second;
    std::uint64_t length;
  };
  struct Slot {
    std::uint64_t first;
    std::uint64_t second;
    std::uint32_t length;
    std::uint32_t item;  // index + 1 into items_ and counts_, 0 for a free slot
  };
  struct Item {
    std::uint64_t keyAt;  // in keys_
    std::uint64_t length;
  };
  static constexpr std::size_t kInSlot = 16;  // the longest key held in its slot
  // The low n bytes of a word set, for n from 0 to 8.
  static constexpr std::uint64_t kLowBytes[9] = {0,
                                                 0xFF,
                                                 0xFFFF,
                                                 0xFFFFFF,
                                                 0xFFFFFFFF,
                                                 0xFFFFFFFFFF,
                                                 0xFFFFFFFFFFFF,
                                                 0xFFFFFFFFFFFFFF,
                                                 ~std::uint64_t{0}};

  [[gnu::always_inline]] std::size_t addWords(const Words& w, std::string_view key,
                                              long long times) {
    Slot& slot = slots_[hashOf(w) >> shift_];
    if (slot.item != 0 && key.size() <= kInSlot && slot.first == w.first &&
        slot.second == w.second && slot.length == w.length) [[likely]] {
      counts_[slot.item - 1] += times;
      return slot.item - 1;
    }
    return addProbing(w, key, times);
  }

  static std::uint64_t load64(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  static std::uint32_t load32(const char* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
  }
  static Words wordsOf(std::string_view key) {
    const char* p = key.data();
    const std::size_t n = key.size();
    if (n >= 8) {
      if (n > kInSlot) return longWords(key);
      // The last eight bytes, shifted down to those past the first eight.
      return {load64(p), n > 8 ? load64(p + n - 8) >> (8 * (kInSlot - n)) : 0, n};
    }
    if (n >= 4) return {load32(p) | (std::uint64_t{load32(p + n - 4)} << (8 * (n - 4))), 0, n};
    if (n == 0) return {0, 0, 0};
    const auto byte = [](char c) { return std::uint64_t{static_cast<unsigned char>(c)}; };
    return {byte(p[0]) | (byte(p[n / 2]) << (8 * (n / 2))) | (byte(p[n - 1]) << (8 * (n - 1))), 0,
            n};
  }
  static Words followedWordsOf(std::string_view key) {
    const char* p = key.data();
    const std::size_t n = key.size();
    if (n > kInSlot) [[unlikely]] {
      return longWords(key);
    }
    return {load64(p) & kLowBytes[std::min<std::size_t>(n, 8)],
            load64(p + 8) & kLowBytes[n > 8 ? n - 8 : 0], n};
  }
  static Words longWords(std::string_view key);
  // Multiplicative: the slot is the top bits of the product, which every bit of the words
  // reaches.
  static std::uint64_t hashOf(const Words& w) {
    return ((w.first ^ (w.second * 0xC2B2AE3D27D4EB4FULL) ^ w.length) * 0x9E3779B97F4A7C15ULL);
  }
  bool matches(const Slot& slot, const Words& w, std::string_view key) const {
    if (slot.first != w.first || slot.second != w.second || slot.length != w.length) return false;
    return key.size() <= kInSlot || sameLongKey(slot, key);
  }
  bool sameLongKey(const Slot& slot, std::string_view key) const;
  std::size_t addProbing(const Words& w, std::string_view key, long long times);
  void grow();

  std::vector<Slot> slots_;
  std::vector<Item> items_;
  // The counts, by item: a small dense array, apart from the keys, read on every count.
  std::vector<long long> counts_;
  std::string keys_;
  std::uint64_t mask_;
  int shift_;  // 64 - log2 of the slots
};

// The hash of a key, from its bytes eight at a time.
std::uint64_t hashBytes(std::string_view bytes);

}  // namespace quill::cli
