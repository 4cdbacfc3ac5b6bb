// The open-addressing table of AnswerCounts: linear probing, at most half full.
#include "core/answer_counts.h"

#include <cstring>
#include <stdexcept>

namespace quill::cli {
namespace {

constexpr std::size_t kFirstSlots = 1024;

std::uint64_t mixed(std::uint64_t a, std::uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

}  // namespace

std::uint64_t hashBytes(std::string_view bytes) {
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ bytes.size();
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  while (n >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    h = mixed(h ^ word, 0xBF58476D1CE4E5B9ULL);
    p += 8;
    n -= 8;
  }
  std::uint64_t tail = 0;
  if (n > 0) std::memcpy(&tail, p, n);
  return mixed(h ^ tail, 0x94D049BB133111EBULL);
}

AnswerCounts::AnswerCounts() : slots_(kFirstSlots, 0), mask_(kFirstSlots - 1) {}

std::size_t AnswerCounts::find(std::uint64_t hash, std::string_view key) const {
  std::size_t at = hash & mask_;
  for (;;) {
    const std::uint32_t slot = slots_[at];
    if (slot == 0) return at;
    const Item& item = items_[slot - 1];
    if (item.hash == hash && item.length == key.size() &&
        std::memcmp(keys_.data() + item.keyAt, key.data(), key.size()) == 0) {
      return at;
    }
    at = (at + 1) & mask_;
  }
}

std::size_t AnswerCounts::add(std::string_view key, long long times) {
  if (last_ != 0) {
    Item& item = items_[last_ - 1];
    if (item.length == key.size() &&
        std::memcmp(keys_.data() + item.keyAt, key.data(), key.size()) == 0) {
      item.count += times;
      return last_ - 1;
    }
  }
  const std::uint64_t hash = hashBytes(key);
  const std::size_t at = find(hash, key);
  if (slots_[at] != 0) {
    last_ = slots_[at];
    items_[last_ - 1].count += times;
    return last_ - 1;
  }
  if (items_.size() >= 0xFFFFFFFEU) throw std::length_error("more distinct answers than counted");
  items_.push_back({hash, keys_.size(), key.size(), times});
  keys_.append(key);
  slots_[at] = static_cast<std::uint32_t>(items_.size());
  last_ = slots_[at];
  if (items_.size() * 2 > slots_.size()) grow();
  return last_ - 1;
}

void AnswerCounts::grow() {
  std::vector<std::uint32_t> old(slots_.size() * 2, 0);
  old.swap(slots_);
  mask_ = slots_.size() - 1;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    std::size_t at = items_[i].hash & mask_;
    while (slots_[at] != 0) at = (at + 1) & mask_;
    slots_[at] = static_cast<std::uint32_t>(i + 1);
  }
}

std::vector<AnswerCounts::Entry> AnswerCounts::entries() const {
  std::vector<Entry> out;
  out.reserve(items_.size());
  for (const Item& item : items_) {
    out.push_back({std::string_view(keys_.data() + item.keyAt, item.length), item.count});
  }
  return out;
}

std::size_t AnswerCounts::bytesHeld() const {
  return slots_.capacity() * sizeof(std::uint32_t) + items_.capacity() * sizeof(Item) +
         keys_.capacity();
}

}  // namespace quill::cli
