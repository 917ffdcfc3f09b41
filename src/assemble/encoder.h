#pragma once
// The decoder's tables read the other way: from the text of an instruction
// to its code groups. Nothing here has a table of its own. When first
// asked, the encoder walks every encoding with tetrads "00" to "15" through
// the decoder (disasm/decode.h) and its renderer (disasm/render.h), and
// keeps, for each text, the encoding the assembler writes:
//
// - a text with one encoding gets that one, a text with several the lowest
//   (both code groups read as one number: "ADD X,C" is 0400 0000);
// - a text that ends in a branch target (a short hop, a branch forward or
//   backward, a skip) is kept as the text before the target, with one
//   encoding for each distance from the instruction to the target it
//   reaches. Where both a forward and a backward form reach a target (BR
//   to its own second byte), the forward form is kept.
//
// Texts are compared in their canonical form (canonical()): any run of
// blanks is one space, letters are folded to capitals, and the minus sign
// U+2212 is the hyphen-minus. A space after a comma stays a space: it is
// part of the mnemonic ("MOV R00, R00" is 1104, "MOV R00,R00" 1105).

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace irga5::assemble {

// The code groups of one instruction: one or two groups of four digits.
struct Code {
  char digits[8] = {};
  std::uint8_t bytes = 0;  // 0: no encoding
  std::string_view first() const { return {digits, 4}; }
  std::string_view second() const { return {digits + 4, 4}; }
  std::string_view groups() const { return {digits, 4u * bytes}; }
  explicit operator bool() const { return bytes != 0; }
  bool operator==(const Code&) const = default;
};

// Appends the canonical form of the text `s` (UTF-8) to `out`: runs of
// spaces and tabs as one space, none at either end unless `keep_last_space`
// keeps one at the end; ASCII letters in capitals; U+2212 as '-'.
void canonical(std::string_view s, std::string& out, bool keep_last_space = false);

// A canonical text of fewer than Key::kWidth bytes as the encoder finds it:
// its bytes in three words, zero after the text, and its size. The
// assembler makes one straight from the line it reads, or from the buffer
// it makes the canonical form in.
struct Key {
  static constexpr std::size_t kWidth = 24;
  // Three words, not an array: a function with a key of its own needs no
  // guard of its stack for it.
  std::uint64_t first = 0, second = 0, third = 0;
  bool operator==(const Key&) const = default;
  // The key of `text`; false when the text is too long for one.
  static bool of(std::string_view text, Key& key);
  // The key of the `size` bytes at `p` (size < kWidth), of which kWidth
  // may be read. The last byte, never one of the text, holds its size.
  [[gnu::always_inline]] static Key of_padded(const char* p, std::size_t size) {
    // Three words read, each masked to the bytes of the text in it.
    const auto word_at = [p, size](std::size_t i) {
      std::uint64_t w;
      std::memcpy(&w, p + 8 * i, 8);
      const std::size_t left = size > 8 * i ? size - 8 * i : 0;
      return w & (left >= 8 ? ~std::uint64_t{0} : first_bytes(left));
    };
    const std::uint64_t size_byte = std::endian::native == std::endian::little ? std::uint64_t{size} << 56 : size;
    return Key{word_at(0), word_at(1), word_at(2) | size_byte};
  }
  // The hash by which a key is found: every byte moves its high bits.
  std::uint64_t hash() const {
    return (first * 0x9E3779B97F4A7C15u) ^ (second * 0xC2B2AE3D27D4EB4Fu) ^ (third * 0x165667B19E3779F9u);
  }
  // The encoder's table of texts has 2^kPlaceBits slots; a key is looked
  // for from the slot place(hash()) on.
  static constexpr unsigned kPlaceBits = 15;
  static std::size_t place(std::uint64_t hash) { return static_cast<std::size_t>(hash >> (64 - kPlaceBits)); }

 private:
  // The mask of the first `n` (0 to 7) bytes of a word as memory holds them.
  static constexpr std::uint64_t first_bytes(std::size_t n) {
    const std::uint64_t low = (std::uint64_t{1} << (8 * n)) - 1;
    if constexpr (std::endian::native == std::endian::little) return low;
    return ~(~std::uint64_t{0} >> (8 * n));
  }
};

// What a text that ends in a branch target reaches.
struct Reach {
  std::int64_t nearest = 0, farthest = 0;  // the distances, target minus instruction address
  std::string_view word;                   // the mnemonic
};

// The forms of one text before its branch target (encoder.cpp).
struct TargetForms;

class Encoder {
 public:
  // The one encoder of the program, made when first asked for.
  static const Encoder& get();

  // The encoding of the canonical text `text`, when it has no branch target.
  Code exact(std::string_view text) const;
  // The same for the key of the text.
  Code exact(const Key& key) const;
  // Begins to fetch from memory what exact(key) reads: a caller with other
  // work to do meanwhile calls it some time before.
  void prefetch(const Key& key) const {
    const std::size_t i = Key::place(key.hash());
    __builtin_prefetch(tags_ + i);
    __builtin_prefetch(slots_ + i * kSlotBytes);
  }
  // No first word of a text is longer ("Unsupported" is 11).
  static constexpr std::size_t kLongestWord = 12;
  // The longest text without a target.
  static constexpr std::size_t kLongestText = 23;

  // The forms of the canonical text `prefix` (its last space kept), the
  // text of an instruction before its branch target: null when it is none.
  // The forms live as long as the encoder.
  const TargetForms* target_forms(std::string_view prefix) const;
  const TargetForms* target_forms(const Key& prefix) const;
  // The encoding with its target `distance` bytes from the instruction's
  // address; none when no form reaches that far.
  Code with_target(const TargetForms* forms, std::int64_t distance) const;
  // What the forms reach.
  Reach reach(const TargetForms* forms) const;

  // The encoding of a whole instruction text (UTF-8, any spacing) at
  // `address`, its target a decimal number: what the assembler writes for
  // it. None when the text is no instruction or its target is out of reach.
  Code encode(std::string_view text, std::int64_t address) const;

  // True when the instruction of the first byte `first` and the second
  // byte `second` (each 16 * high tetrad + low tetrad; `second` 0 for a
  // single byte) has a line, and the assembler, given its text at any
  // address, writes it back: the encoding it keeps for that text is this.
  bool writes_back(unsigned first, unsigned second) const { return writes_back_[first * 256 + second] != 0; }
  // True when a text of the first byte `first` (16 * high + low tetrad)
  // may hold the minus sign U+2212, which the assembler also reads as '-'.
  bool has_minus_sign(unsigned first) const { return has_minus_[first]; }

  // The text the listing writes for `code` at `address` (UTF-8).
  static std::string text_of(const Code& code, std::int64_t address);

  // True when the canonical text `shape`, in which every run of decimal
  // digits stands as one '#', is the shape of an instruction text (with a
  // target, of the text before it, the last space kept).
  bool known_shape(std::string_view shape) const;
  // The first word (up to the first space) of every canonical text.
  const std::vector<std::string>& words() const;
  // The forms of the instructions whose first word is `word`, written as
  // the instruction reference writes them ("ADD Rhh, @Rll", "BR адрес").
  std::vector<std::string> forms(std::string_view word) const;

  ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

 private:
  Encoder();
  struct Index;
  std::unique_ptr<Index> index_;
  struct Diagnostics;
  const Diagnostics& diagnostics() const;
  mutable std::unique_ptr<Diagnostics> diagnostics_;
  // The table of texts as prefetch() sees it: a byte of tag for each slot,
  // and the slots.
  static constexpr std::size_t kSlotBytes = 32;
  const std::uint8_t* tags_ = nullptr;
  const char* slots_ = nullptr;
  std::uint8_t* writes_back_ = nullptr;  // a byte each: read once per step of irga5dis --asm
  std::vector<bool> has_minus_;
};

// Replaces in the canonical text `text` every run of decimal digits by one
// '#': the shape that known_shape() takes.
std::string shape_of(std::string_view text);

// The start of the branch target at the end of the text `s`: a label (a
// letter or '_', then letters, digits and '_') or a decimal number with an
// optional sign '-' or U+2212. s.size() when `s` does not end in one.
std::size_t target_start(std::string_view s);

}  // namespace irga5::assemble
