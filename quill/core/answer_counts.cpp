// The open-addressing table of AnswerCounts: linear probing, at most half full.
#include "core/answer_counts.h"

#include <cstring>
#include <stdexcept>

namespace quill::cli {
namespace {

// Finds a key through slots_, whose item number leads to its count in counts_ and its bytes in
// keys_. The inline add tries one slot; addProbing walks on from there, and adds to a count or
// appends a new item. Growing moves slots only, so the index returned for a key stays the same.
constexpr int kFirstSlotsLog2 = 8;
constexpr std::size_t kFirstSlots = std::size_t{1} << kFirstSlotsLog2;
constexpr std::size_t kQuarterFullSlots = 4096;

std::uint64_t mixed(std::uint64_t a, std::uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

std::uint64_t load64(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

}  // namespace

std::uint64_t hashBytes(std::string_view bytes) {
  // The size goes into the seed because the tail is padded with zero bytes: "a" and "a" followed
  // by a zero byte leave the same tail.
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ bytes.size();
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  while (n >= 8) {
    h = mixed(h ^ load64(p), 0xBF58476D1CE4E5B9ULL);
    p += 8;
    n -= 8;
  }
  std::uint64_t tail = 0;
  if (n > 0) std::memcpy(&tail, p, n);
  return mixed(h ^ tail, 0x94D049BB133111EBULL);
}

AnswerCounts::Words AnswerCounts::longWords(std::string_view key) {
  return {hashBytes(key), 0, key.size()};
}

AnswerCounts::AnswerCounts()
    : slots_(kFirstSlots, Slot{}), mask_(kFirstSlots - 1), shift_(64 - kFirstSlotsLog2) {}

bool AnswerCounts::sameLongKey(const Slot& slot, std::string_view key) const {
  // The lengths are equal already, as matches compares them first; equal hashes alone do not prove
  // equal keys.
  const Item& item = items_[slot.item - 1];
  return std::memcmp(keys_.data() + item.keyAt, key.data(), key.size()) == 0;
}

std::size_t AnswerCounts::addProbing(const Words& w, std::string_view key, long long times) {
  std::size_t at = hashOf(w) >> shift_;
  for (;;) {
    Slot& slot = slots_[at];
    if (slot.item == 0) break;
    if (matches(slot, w, key)) {
      counts_[slot.item - 1] += times;
      return slot.item - 1;
    }
    // Wraps at the table's end; the walk stops because growth always leaves free slots.
    at = (at + 1) & mask_;
  }
  // Checked before anything is stored: the slot holds index + 1 and the length in 32 bits each.
  if (items_.size() >= 0xFFFFFFFEU || key.size() > 0xFFFFFFFFU) {
    throw std::length_error("more distinct answers than counted");
  }
  items_.push_back({keys_.size(), key.size()});
  counts_.push_back(times);
  keys_.append(key);
  slots_[at] = {w.first, w.second, static_cast<std::uint32_t>(w.length),
                static_cast<std::uint32_t>(items_.size())};
  // A small table is kept at most a quarter full, so that nearly every key is found at its first
  // probe; past kQuarterFullSlots, half.
  if (items_.size() * (slots_.size() <= kQuarterFullSlots ? 4 : 2) > slots_.size()) grow();
  return items_.size() - 1;
}

// Doubles the slots: 256 become 512 when the 65th key arrives, as 65 * 4 exceeds 256.
void AnswerCounts::grow() {
  std::vector<Slot> old(slots_.size() * 2, Slot{});
  old.swap(slots_);
  mask_ = slots_.size() - 1;
  --shift_;
  for (const Slot& slot : old) {
    if (slot.item == 0) continue;
    // The keys are distinct, so the first free slot will do without comparing; the hash comes from
    // the slot's own words.
    std::size_t at = hashOf({slot.first, slot.second, slot.length}) >> shift_;
    while (slots_[at].item != 0) at = (at + 1) & mask_;
    slots_[at] = slot;
  }
}

std::vector<AnswerCounts::Entry> AnswerCounts::entries() const {
  std::vector<Entry> out;
  out.reserve(items_.size());
  for (std::size_t i = 0; i < items_.size(); ++i) {
    out.push_back({std::string_view(keys_.data() + items_[i].keyAt, items_[i].length), counts_[i]});
  }
  return out;
}

std::size_t AnswerCounts::bytesHeld() const {
  return slots_.capacity() * sizeof(Slot) + items_.capacity() * sizeof(Item) +
         counts_.capacity() * sizeof(long long) + keys_.capacity();
}

}  // namespace quill::cli
