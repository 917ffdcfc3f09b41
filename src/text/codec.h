#pragma once
// The system's text encoding: the codeset of the user's locale, converted
// through ICU. Everything inside the program is UTF-8; bytes are converted
// only where they meet the console, a source file or the listing.

#include <memory>
#include <string>
#include <string_view>

struct UConverter;

namespace irga5::text {

class Codec {
 public:
  // Opens the converter for a codeset name as nl_langinfo(CODESET) gives it.
  // The C/POSIX locale's ASCII ("ANSI_X3.4-1968", "ASCII", "") counts as
  // UTF-8. Returns nullptr and fills `error` when ICU knows no such codeset.
  static std::unique_ptr<Codec> open(std::string_view codeset, std::string* error);
  ~Codec();
  Codec(const Codec&) = delete;
  Codec& operator=(const Codec&) = delete;

  // True when the encoding is UTF-8: text passes through unchanged.
  bool utf8() const { return utf8_; }
  // True when bytes 0x00-0x7F mean the ASCII characters of the same value,
  // so ASCII text needs no conversion at all.
  bool ascii_compatible() const { return ascii_compatible_; }

  // Decodes `bytes` strictly into code points. Returns false (with `out` in
  // an unspecified state) when a byte sequence is not valid in the encoding.
  bool decode(std::string_view bytes, std::u32string& out) const;
  // Decodes a file name: a byte that is not valid in the encoding becomes the
  // code point 0xDC00 + byte, so that nothing of the name is lost.
  std::u32string decode_escaped(std::string_view bytes) const;
  // Appends `utf8` converted into the encoding; a character the encoding
  // cannot hold is written as '?'.
  void encode(std::string_view utf8, std::string& out) const;
  std::string encode(std::string_view utf8) const {
    std::string out;
    encode(utf8, out);
    return out;
  }

 private:
  friend class StreamDecoder;
  Codec() = default;
  // Converts `bytes` through conv_ into u16_: strictly, or with every
  // undecodable byte b turned into 0xDC00 + b when `escape` is set.
  bool to_utf16(std::string_view bytes, bool escape) const;

  bool utf8_ = true;
  bool ascii_compatible_ = true;
  UConverter* conv_ = nullptr;  // null when utf8_
  mutable std::u16string u16_;  // UTF-16 between bytes and code points, reused
};

// Decodes text that arrives in pieces, strictly, in constant memory: a
// character cut by the end of one piece is completed by the next.
class StreamDecoder {
 public:
  explicit StreamDecoder(const Codec& codec);
  ~StreamDecoder();
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  // Puts into `out` the code points of the characters that `bytes`
  // completes. With `last` the text ends after `bytes`, and a character left
  // incomplete is an error. Returns false when the bytes are not valid in
  // the encoding; reset() must come before the next text.
  bool decode(std::string_view bytes, bool last, std::u32string& out);
  // Forgets what is left of the text before.
  void reset();

 private:
  const Codec& codec_;
  UConverter* conv_ = nullptr;  // a converter of its own: its state belongs to this text
  std::string carry_;           // UTF-8: the start of a character cut by the end of a piece
  std::string joined_;          // carry_ and the next piece, reused
  std::u16string u16_;
};

// The codec of the process locale. Calls setlocale(LC_ALL, "") the first time
// and falls back to UTF-8 when ICU does not know the locale's codeset.
const Codec& locale_codec();

}  // namespace irga5::text
