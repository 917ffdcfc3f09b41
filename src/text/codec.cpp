#include "text/codec.h"

#include <langinfo.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <clocale>
#include <cstdint>
#include <initializer_list>

namespace irga5::text {
namespace {

// Codeset names under which the locale means plain UTF-8 or ASCII. ASCII is
// a subset of UTF-8, so the C/POSIX locale is treated as UTF-8 too.
bool names_utf8(std::string_view codeset) {
  static constexpr std::array<std::string_view, 5> kNames = {
      "UTF-8", "UTF8", "ANSI_X3.4-1968", "ASCII", "US-ASCII"};
  if (codeset.empty()) return true;
  return std::any_of(kNames.begin(), kNames.end(), [&](std::string_view n) {
    return n.size() == codeset.size() &&
           std::equal(n.begin(), n.end(), codeset.begin(), [](char a, char b) {
             return std::toupper(static_cast<unsigned char>(a)) ==
                    std::toupper(static_cast<unsigned char>(b));
           });
  });
}

// Reads one UTF-8 sequence at p (n > 0 bytes available). Returns its length
// and the code point, or 0 when the bytes do not start a well-formed
// sequence: overlong forms, code points beyond U+10FFFF and truncated
// sequences are rejected, and so are the surrogates D800-DFFF unless
// `allow_surrogates` is set.
std::size_t utf8_step(const unsigned char* p, std::size_t n, char32_t& c, bool allow_surrogates) {
  const unsigned char b0 = p[0];
  if (b0 < 0x80) {
    c = b0;
    return 1;
  }
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED && !allow_surrogates) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (n < len) return 0;
  if (p[1] < lo || p[1] > hi) return 0;
  c = (c << 6) | (p[1] & 0x3F);
  for (std::size_t i = 2; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (p[i] & 0x3F);
  }
  return len;
}

// Appends UTF-16 code units as code points; a lone surrogate is kept as it is
// (that is how escaped bytes of a file name travel).
void utf16_to_u32(const UChar* s, int32_t n, std::u32string& out) {
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    U16_NEXT(s, i, n, c);
    out.push_back(static_cast<char32_t>(c));
  }
}

// To-Unicode callback of decode_escaped: every byte that the converter
// cannot decode becomes the code point 0xDC00 + byte.
void escape_bytes(const void* /*context*/, UConverterToUnicodeArgs* args, const char* bytes,
                  int32_t length, UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
  *err = U_ZERO_ERROR;
  std::array<UChar, 8> buf;
  for (int32_t i = 0; i < length && U_SUCCESS(*err);) {
    int32_t k = 0;
    for (; k < static_cast<int32_t>(buf.size()) && i < length; ++k, ++i)
      buf[k] = static_cast<UChar>(0xDC00 + static_cast<unsigned char>(bytes[i]));
    ucnv_cbToUWriteUChars(args, buf.data(), k, 0, err);
  }
}

// Decodes UTF-8 strictly. A byte that begins no valid sequence fails the
// decoding, or with `escape` becomes the code point 0xDC00 + byte: a
// continuation byte on its own is never valid, so escaping one byte and
// going on escapes every byte of a broken sequence.
bool decode_utf8(std::string_view bytes, bool escape, std::u32string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    char32_t c;
    const std::size_t len = utf8_step(p + i, n - i, c, false);
    if (len == 0) {
      if (!escape) return false;
      out.push_back(0xDC00 + p[i]);
      ++i;
    } else {
      out.push_back(c);
      i += len;
    }
  }
  return true;
}

// Converts `bytes` through `conv` into `u16` (cleared first), keeping the
// converter's state between calls; `flush` when the text ends with them.
// Returns false when a byte sequence is not valid in the encoding.
bool convert_to_utf16(UConverter* conv, std::string_view bytes, bool flush, std::u16string& u16) {
  u16.clear();
  const char* src = bytes.data();
  const char* const src_end = src + bytes.size();
  for (;;) {
    // Most bytes give one UTF-16 unit; when a mapping gives more, ICU
    // reports an overflow and the loop goes on with more room.
    const std::size_t at = u16.size();
    const std::size_t room = static_cast<std::size_t>(src_end - src) + 16;
    u16.resize(at + room);
    UChar* target = u16.data() + at;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(conv, &target, u16.data() + at + room, &src, src_end, nullptr, flush, &status);
    u16.resize(static_cast<std::size_t>(target - u16.data()));
    if (status != U_BUFFER_OVERFLOW_ERROR) return U_SUCCESS(status);
  }
}

}  // namespace

std::unique_ptr<Codec> Codec::open(std::string_view codeset, std::string* error) {
  std::unique_ptr<Codec> codec(new Codec());
  if (names_utf8(codeset)) {
    return codec;
  }

  UErrorCode status = U_ZERO_ERROR;
  const std::string cname(codeset);
  UConverter* conv = ucnv_open(cname.c_str(), &status);
  if (U_FAILURE(status) || conv == nullptr) {
    if (error != nullptr)
      *error = "ICU не знает кодировку «" + cname + "» (" + u_errorName(status) + ")";
    return nullptr;
  }
  const UConverterType type = ucnv_getType(conv);
  if (type == UCNV_UTF8 || type == UCNV_US_ASCII) {
    // Another alias of UTF-8 or ASCII: no conversion needed.
    ucnv_close(conv);
    return codec;
  }

  codec->conv_ = conv;
  codec->utf8_ = false;

  // A character the encoding cannot hold is written as "?" in that encoding.
  status = U_ZERO_ERROR;
  static constexpr UChar kQuestion[] = {u'?'};
  ucnv_setSubstString(conv, kQuestion, 1, &status);
  ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                        &status);

  // ASCII text needs no conversion when bytes 0x00-0x7F, read as one run,
  // come out as the same code points. Reading them as one run also rules
  // out encodings in which ASCII bytes switch a state (ISO-2022, HZ, UTF-7).
  std::string probe(0x80, '\0');
  for (int b = 0; b < 0x80; ++b) probe[b] = static_cast<char>(b);
  std::u32string decoded;
  bool same = codec->decode(probe, decoded) && decoded.size() == probe.size();
  for (std::size_t i = 0; same && i < decoded.size(); ++i) same = decoded[i] == i;
  codec->ascii_compatible_ = same;
  return codec;
}

Codec::~Codec() {
  if (conv_ != nullptr) ucnv_close(conv_);
}

// The converter keeps state between calls, so a Codec is for one thread.
// Each conversion starts from a reset converter and flushes at the end, so
// one call never sees what an earlier one left behind.
bool Codec::to_utf16(std::string_view bytes, bool escape) const {
  UErrorCode status = U_ZERO_ERROR;
  if (escape)
    ucnv_setToUCallBack(conv_, escape_bytes, nullptr, nullptr, nullptr, &status);
  else
    ucnv_setToUCallBack(conv_, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_resetToUnicode(conv_);
  return convert_to_utf16(conv_, bytes, true, u16_);
}

bool Codec::decode(std::string_view bytes, std::u32string& out) const {
  out.clear();
  if (utf8_) return decode_utf8(bytes, false, out);
  if (!to_utf16(bytes, false)) return false;
  utf16_to_u32(u16_.data(), static_cast<int32_t>(u16_.size()), out);
  return true;
}

std::u32string Codec::decode_escaped(std::string_view bytes) const {
  std::u32string out;
  if (utf8_) {
    decode_utf8(bytes, true, out);
    return out;
  }
  if (to_utf16(bytes, true)) {
    utf16_to_u32(u16_.data(), static_cast<int32_t>(u16_.size()), out);
  } else {
    // The converter failed as a whole (not a byte of the name): keep every
    // byte, escaped, so that the name still shows.
    for (unsigned char b : bytes) out.push_back(b < 0x80 ? b : 0xDC00 + b);
  }
  return out;
}

void Codec::encode(std::string_view utf8, std::string& out) const {
  if (utf8_) {
    out.append(utf8);
    return;
  }
  // UTF-8 to UTF-16 first. What is not a character (a broken byte, a lone
  // surrogate) cannot be written in any encoding and becomes "?" here.
  u16_.clear();
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  for (std::size_t i = 0; i < n;) {
    char32_t c;
    std::size_t len = utf8_step(p + i, n - i, c, true);
    if (len == 0) {
      len = 1;
      c = U'?';
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = U'?';
    }
    i += len;
    if (c < 0x10000) {
      u16_.push_back(static_cast<char16_t>(c));
    } else {
      u16_.push_back(static_cast<char16_t>(U16_LEAD(c)));
      u16_.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  ucnv_resetFromUnicode(conv_);
  const UChar* src = u16_.data();
  const UChar* const src_end = src + u16_.size();
  const auto max_bytes = static_cast<std::size_t>(ucnv_getMaxCharSize(conv_));
  for (;;) {
    const std::size_t at = out.size();
    const std::size_t room = static_cast<std::size_t>(src_end - src) * max_bytes + 16;
    out.resize(at + room);
    char* target = out.data() + at;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(conv_, &target, out.data() + at + room, &src, src_end, nullptr, true,
                     &status);
    out.resize(static_cast<std::size_t>(target - out.data()));
    if (status != U_BUFFER_OVERFLOW_ERROR) return;
  }
}

namespace {

// The bytes at the end of `p` that begin a UTF-8 sequence but do not finish
// it: their count, or 0.
std::size_t incomplete_utf8_tail(const unsigned char* p, std::size_t n) {
  for (std::size_t k = 1; k <= 3 && k <= n; ++k) {
    const unsigned char b = p[n - k];
    if (b < 0x80) return 0;
    if (b >= 0xC0) {
      const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      return len > k ? k : 0;
    }
  }
  return 0;
}

}  // namespace

StreamDecoder::StreamDecoder(const Codec& codec) : codec_(codec) {
  if (codec_.utf8_) return;
  UErrorCode status = U_ZERO_ERROR;
  conv_ = ucnv_clone(codec_.conv_, &status);
  if (U_FAILURE(status)) conv_ = nullptr;
  status = U_ZERO_ERROR;
  if (conv_ != nullptr)
    ucnv_setToUCallBack(conv_, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
}

StreamDecoder::~StreamDecoder() {
  if (conv_ != nullptr) ucnv_close(conv_);
}

void StreamDecoder::reset() {
  carry_.clear();
  if (conv_ != nullptr) ucnv_resetToUnicode(conv_);
}

bool StreamDecoder::decode(std::string_view bytes, bool last, std::u32string& out) {
  out.clear();
  if (codec_.utf8_) {
    std::string_view text = bytes;
    if (!carry_.empty()) {
      joined_.assign(carry_);
      joined_.append(bytes);
      text = joined_;
    }
    const std::size_t tail =
        last ? 0 : incomplete_utf8_tail(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    const bool ok = decode_utf8(text.substr(0, text.size() - tail), false, out);
    carry_.assign(text.substr(text.size() - tail));
    return ok;
  }
  if (conv_ == nullptr || !convert_to_utf16(conv_, bytes, last, u16_)) return false;
  // All of `bytes` is consumed; a character cut by the end of the piece
  // waits in the converter, so no surrogate pair is cut here.
  utf16_to_u32(u16_.data(), static_cast<int32_t>(u16_.size()), out);
  return true;
}

const Codec& locale_codec() {
  static const std::unique_ptr<Codec> codec = [] {
    std::setlocale(LC_ALL, "");
    const char* codeset = nl_langinfo(CODESET);
    std::unique_ptr<Codec> c = Codec::open(codeset != nullptr ? codeset : "", nullptr);
    if (!c) c = Codec::open("UTF-8", nullptr);
    return c;
  }();
  return *codec;
}

}  // namespace irga5::text
