// AnswerCounts: how many times each distinct answer (any bytes) was seen, in a hash table keyed
// by the answer's bytes. Memory grows with the distinct answers only: each costs its bytes once
// and about 80 bytes of table, whatever the number of records counted. An answer of up to 16
// bytes is held in its slot as two words, so that finding it reads no other memory.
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
  // A key as two words and its length: its bytes themselves for up to 16 bytes (read as
  // overlapping words, which with the length tell the bytes apart), else a hash of them.
  struct Words {
    std::uint64_t first;
    std::uint64_t second;
    std::uint64_t length;
  };
  struct Slot {
    std::uint64_t first;
    std::uint64_t second;
    std::uint32_t length;
    std::uint32_t item;  // index + 1 into items_, 0 for a free slot
  };
  struct Item {
    std::uint64_t keyAt;  // in keys_
    std::uint64_t length;
    long long count;
  };
  static Words wordsOf(std::string_view key);
  static std::uint64_t hashOf(const Words& w);
  bool matches(const Slot& slot, const Words& w, std::string_view key) const;
  void grow();

  std::vector<Slot> slots_;
  std::vector<Item> items_;
  std::string keys_;
  std::uint64_t mask_;
  // The slot of the key seen last: runs of one answer count at once.
  Slot last_{};
};

// The hash of a key, from its bytes eight at a time.
std::uint64_t hashBytes(std::string_view bytes);

}  // namespace quill::cli
