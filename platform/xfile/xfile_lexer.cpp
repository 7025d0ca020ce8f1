/*
 * Turns the bytes of an .X file into tokens for a parser. OpenBody comes first: it fills the
 * Header and yields the body, running InflateMsZip when the data is packed. A Lexer built from
 * that body and Header then serves Next and Peek, which both go through Read and from there to
 * ReadText or ReadBinary. The Lexer holds a read position, one peeked token and the remainder of a
 * binary number list, so tokens come strictly in order. Read also records the last token and
 * offset, which LastToken and LastOffset use to describe an error.
 */
#include "xfile_lexer.h"

#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "xfile_api.h"

namespace xfile {

namespace {

// Plain ASCII range tests keep the result independent of the C locale.
bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
bool IsNameStart(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
// Dashes and dots may continue a name but not start one, so "Cube-1.x" is a single name while "-x"
// is not a name.
bool IsNameChar(std::uint8_t c) { return IsNameStart(c) || IsDigit(c) || c == '-' || c == '.'; }

int HexValue(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX".
bool ParseGuidText(const std::uint8_t* s, GUID& g) {
  // Digits per group: 32 hex digits make 16 bytes, and the four dashes bring the text to 36
  // characters.
  static constexpr int kGroups[5] = {8, 4, 4, 4, 12};
  std::uint8_t bytes[16];
  int b = 0;
  for (int group = 0; group < 5; ++group) {
    if (group > 0 && *s++ != '-') return false;
    for (int i = 0; i < kGroups[group]; i += 2) {
      int hi = HexValue(s[0]), lo = HexValue(s[1]);
      if (hi < 0 || lo < 0) return false;
      bytes[b++] = static_cast<std::uint8_t>(hi << 4 | lo);
      s += 2;
    }
  }
  // The first three groups are numbers written with the high digit first, so "12345678" must give
  // Data1 = 0x12345678 on any machine. The last two groups are plain bytes and keep their written
  // order.
  g.Data1 = std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
            std::uint32_t(bytes[2]) << 8 | bytes[3];
  g.Data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
  g.Data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
  std::memcpy(g.Data4, bytes + 8, 8);
  return true;
}

struct Keyword {
  const char* text;
  Tok kind;
};
// Matched against whole words and case-sensitively. BYTE and UCHAR share a token, as do STRING and
// LPSTR, so a parser can't tell which spelling was used.
constexpr Keyword kKeywords[] = {
    {"template", Tok::Template}, {"array", Tok::Array},     {"WORD", Tok::Word},
    {"DWORD", Tok::DWord},       {"FLOAT", Tok::FloatType}, {"DOUBLE", Tok::DoubleType},
    {"CHAR", Tok::Char},         {"UCHAR", Tok::UChar},     {"BYTE", Tok::UChar},
    {"SWORD", Tok::SWord},       {"SDWORD", Tok::SDWord},   {"VOID", Tok::Void},
    {"STRING", Tok::LpStr},      {"LPSTR", Tok::LpStr},     {"UNICODE", Tok::Unicode},
    {"CSTRING", Tok::CString},
};

}  // namespace

// Empties out, then appends one block after another. Input with no blocks succeeds with an empty
// result, so the caller has to compare the final size with what it expects. On failure out may
// hold a partial result.
HRESULT InflateMsZip(std::span<const std::uint8_t> in, std::size_t limit,
                     std::vector<std::uint8_t>& out) {
  z_stream z{};
  // Negative window bits select raw deflate, without the zlib header and checksum. From here on
  // errors leave the loop with break so that inflateEnd still runs.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return DXFILEERR_BADALLOC;
  HRESULT hr = S_OK;
  std::size_t pos = 0;
  out.clear();
  while (pos < in.size()) {
    // Six bytes is the smallest block: two 16-bit sizes and the "CK" mark.
    if (in.size() - pos < 6) {
      hr = DXFILEERR_BADFILE;
      break;
    }
    const std::size_t rawSize = in[pos] | in[pos + 1] << 8;
    const std::size_t packedSize = in[pos + 2] | in[pos + 3] << 8;
    pos += 4;
    // packedSize counts the "CK" mark, hence the minimum of 2. out never grows past limit, so the
    // subtraction can't wrap.
    if (packedSize < 2 || packedSize > in.size() - pos || in[pos] != 'C' || in[pos + 1] != 'K' ||
        rawSize > limit - out.size()) {
      hr = DXFILEERR_BADFILE;
      break;
    }
    // Each block is a raw deflate stream whose history is the previous block's output.
    inflateReset(&z);
    const std::size_t start = out.size();
    if (start > 0) {
      // Deflate can refer back at most 32768 bytes, so a longer history is cut to its tail: after
      // 40000 bytes of output the dictionary starts at byte 7232.
      const std::size_t dict = start < 32768 ? start : 32768;
      if (inflateSetDictionary(&z, out.data() + start - dict, static_cast<uInt>(dict)) != Z_OK) {
        hr = DXFILEERR_BADFILE;
        break;
      }
    }
    // The resize may move the buffer, so next_out is taken afterwards. The dictionary isn't
    // affected, because zlib has already copied it into its own window.
    out.resize(start + rawSize);
    z.next_in = const_cast<Bytef*>(in.data() + pos + 2);
    z.avail_in = static_cast<uInt>(packedSize - 2);
    z.next_out = out.data() + start;
    z.avail_out = static_cast<uInt>(rawSize);
    const int rc = inflate(&z, Z_FINISH);
    // The stream must end and must also fill rawSize exactly; a block that yields fewer bytes than
    // it declares would leave zeros in the output.
    if (rc != Z_STREAM_END || z.avail_out != 0) {
      hr = DXFILEERR_BADFILE;
      break;
    }
    pos += packedSize;
  }
  inflateEnd(&z);
  return hr;
}

// Without compression body points into file, otherwise into storage. Whichever it is must stay
// alive and unchanged for as long as body is used.
HRESULT OpenBody(std::span<const std::uint8_t> file, Header& header,
                 std::vector<std::uint8_t>& storage, std::span<const std::uint8_t>& body) {
  if (file.size() < kHeaderSize || std::memcmp(file.data(), "xof ", 4) != 0)
    return DXFILEERR_BADFILETYPE;
  const std::uint8_t* h = file.data();
  // Any version of the form 03xx is accepted, such as 0302 or 0303.
  if (h[4] != '0' || h[5] != '3' || !IsDigit(h[6]) || !IsDigit(h[7]))
    return DXFILEERR_BADFILEVERSION;
  std::memcpy(header.version, h + 4, 4);
  header.version[4] = 0;
  if (std::memcmp(h + 8, "txt ", 4) == 0) {
    header.form = Form::Text;
    header.compressed = false;
  } else if (std::memcmp(h + 8, "bin ", 4) == 0) {
    header.form = Form::Binary;
    header.compressed = false;
  } else if (std::memcmp(h + 8, "tzip", 4) == 0) {
    header.form = Form::Text;
    header.compressed = true;
  } else if (std::memcmp(h + 8, "bzip", 4) == 0) {
    header.form = Form::Binary;
    header.compressed = true;
  } else {
    return DXFILEERR_BADFILECOMPRESSIONTYPE;
  }
  if (std::memcmp(h + 12, "0032", 4) == 0)
    header.doubles = false;
  else if (std::memcmp(h + 12, "0064", 4) == 0)
    header.doubles = true;
  else
    return DXFILEERR_BADFILEFLOATSIZE;

  if (!header.compressed) {
    body = file.subspan(kHeaderSize);
    return S_OK;
  }
  // A compressed body starts with the size of the whole uncompressed file, header included.
  if (file.size() < kHeaderSize + 4) return DXFILEERR_BADFILE;
  // Little-endian: bytes 10 27 00 00 give 10000, of which 9984 are body. The top byte is widened
  // to unsigned first so that its shift can't reach a sign bit.
  const std::uint32_t total = h[16] | h[17] << 8 | h[18] << 16 | std::uint32_t(h[19]) << 24;
  if (total < kHeaderSize) return DXFILEERR_BADFILE;
  // Every block inflates to at most 64 KiB, which bounds what a short file can claim.
  const std::size_t blocks = (file.size() - kHeaderSize - 4) / 6 + 1;
  // Example for the bound: a 1000-byte file has 980 bytes left for blocks, so at most 980 / 6 + 1
  // = 164 blocks and 10747740 bytes of output.
  std::size_t limit = total - kHeaderSize;
  if (limit > blocks * 65535) return DXFILEERR_BADFILE;
  HRESULT hr = InflateMsZip(file.subspan(kHeaderSize + 4), limit, storage);
  if (FAILED(hr)) return hr;
  if (storage.size() != limit) return DXFILEERR_BADFILE;  // blocks missing
  body = storage;
  return S_OK;
}

// Only the header is copied; the bytes behind body must outlive the lexer.
Lexer::Lexer(std::span<const std::uint8_t> body, const Header& header)
    : body_(body), header_(header) {}

// Reads little-endian without a bounds check. Callers first test Have, or rely on the length check
// made when a number list was opened.
std::uint32_t Lexer::U32() {
  const std::uint8_t* p = body_.data() + pos_;
  pos_ += 4;
  return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t Lexer::U16() {
  const std::uint8_t* p = body_.data() + pos_;
  pos_ += 2;
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// A failure is cached like a token, so repeated calls return the same result without reading on.
// The pointer refers to peek_, whose content the following Next moves away.
HRESULT Lexer::Peek(const Token*& t) {
  if (!peeked_) {
    peekResult_ = Read(peek_);
    peeked_ = true;
  }
  t = &peek_;
  return peekResult_;
}

HRESULT Lexer::Next(Token& t) {
  if (peeked_) {
    peeked_ = false;
    t = std::move(peek_);
    return peekResult_;
  }
  return Read(t);
}

namespace {

// Strings are cut to 40 bytes to keep messages short. Kinds without a case of their own show their
// code, so WORD reads "token 40".
std::string DescribeToken(const Token& t) {
  switch (t.kind) {
    case Tok::End: return "the end of the data";
    case Tok::Name: return "'" + t.text + "'";
    case Tok::String: return "string \"" + t.text.substr(0, 40) + "\"";
    case Tok::Integer: return "number " + std::to_string(t.integer);
    case Tok::Float: return "number " + std::to_string(t.number);
    case Tok::Guid: return "a GUID";
    case Tok::OBrace: return "'{'";
    case Tok::CBrace: return "'}'";
    case Tok::OBracket: return "'['";
    case Tok::CBracket: return "']'";
    case Tok::Comma: return "','";
    case Tok::Semicolon: return "';'";
    case Tok::Template: return "'template'";
    case Tok::Array: return "'array'";
    default: return "token " + std::to_string(static_cast<unsigned>(t.kind));
  }
}

}  // namespace

// Tokens are reused by callers, so the text is cleared here, while the other fields may keep
// values from an earlier token. Only the fields that belong to kind are meaningful.
HRESULT Lexer::Read(Token& t) {
  t.text.clear();
  const HRESULT hr = header_.form == Form::Text ? ReadText(t) : ReadBinary(t);
  lastFailed_ = FAILED(hr);
  // On failure the offset is where reading stopped. An unclosed text string leaves pos_ at its
  // opening quote, whereas an unknown binary code has already been passed.
  if (lastFailed_) t.offset = pos_ < body_.size() ? pos_ : body_.size();
  lastOffset_ = t.offset;
  last_.kind = t.kind;
  last_.integer = t.integer;
  last_.number = t.number;
  if (t.kind == Tok::Name || t.kind == Tok::String) last_.text = t.text;
  return hr;
}

std::string Lexer::LastToken() const {
  if (lastFailed_) return lastOffset_ < body_.size() ? "a malformed token" : "the end of the data";
  return DescribeToken(last_);
}

HRESULT Lexer::ReadText(Token& t) {
  const std::uint8_t* s = body_.data();
  const std::size_t n = body_.size();
  // Blanks and comments can alternate, so both are skipped until neither is found. A zero byte
  // counts as a blank, and a single slash isn't a comment.
  for (;;) {
    while (pos_ < n && (s[pos_] == ' ' || s[pos_] == '\t' || s[pos_] == '\r' || s[pos_] == '\n' ||
                        s[pos_] == '\f' || s[pos_] == '\v' || s[pos_] == 0))
      ++pos_;
    if (pos_ < n && (s[pos_] == '#' || (s[pos_] == '/' && pos_ + 1 < n && s[pos_ + 1] == '/'))) {
      while (pos_ < n && s[pos_] != '\n') ++pos_;
      continue;
    }
    break;
  }
  t.offset = pos_;
  if (pos_ >= n) {
    t.kind = Tok::End;
    return S_OK;
  }
  const std::uint8_t c = s[pos_];
  switch (c) {
    case '{': t.kind = Tok::OBrace; ++pos_; return S_OK;
    case '}': t.kind = Tok::CBrace; ++pos_; return S_OK;
    case '(': t.kind = Tok::OParen; ++pos_; return S_OK;
    case ')': t.kind = Tok::CParen; ++pos_; return S_OK;
    case '[': t.kind = Tok::OBracket; ++pos_; return S_OK;
    case ']': t.kind = Tok::CBracket; ++pos_; return S_OK;
    case ',': t.kind = Tok::Comma; ++pos_; return S_OK;
    case ';': t.kind = Tok::Semicolon; ++pos_; return S_OK;
    case '>': t.kind = Tok::CAngle; ++pos_; return S_OK;
    default: break;
  }
  if (c == '<') {
    std::size_t p = pos_ + 1;
    while (p < n && (s[p] == ' ' || s[p] == '\t')) ++p;
    // p never exceeds n, so the subtraction can't wrap, and it guarantees the 36 characters that
    // ParseGuidText reads.
    if (n - p < 36 || !ParseGuidText(s + p, t.guid)) return DXFILEERR_PARSEERROR;
    p += 36;
    while (p < n && (s[p] == ' ' || s[p] == '\t')) ++p;
    if (p >= n || s[p] != '>') return DXFILEERR_PARSEERROR;
    pos_ = p + 1;
    t.kind = Tok::Guid;
    return S_OK;
  }
  if (c == '"') {
    std::size_t p = pos_ + 1;
    while (p < n && s[p] != '"') {
      // A backslash is dropped and the next character taken literally: \" gives a quote and \n
      // gives the letter n.
      if (s[p] == '\\' && p + 1 < n) ++p;
      t.text.push_back(static_cast<char>(s[p]));
      ++p;
    }
    if (p >= n) return DXFILEERR_PARSEERROR;
    pos_ = p + 1;
    t.kind = Tok::String;
    return S_OK;
  }
  const bool signedStart = (c == '-' || c == '+') && pos_ + 1 < n &&
                           (IsDigit(s[pos_ + 1]) || s[pos_ + 1] == '.');
  if (IsDigit(c) || signedStart || (c == '.' && pos_ + 1 < n && IsDigit(s[pos_ + 1]))) {
    std::size_t p = pos_;
    bool isFloat = false;
    if (s[p] == '-' || s[p] == '+') ++p;
    while (p < n && IsDigit(s[p])) ++p;
    if (p < n && s[p] == '.') {
      isFloat = true;
      ++p;
      while (p < n && IsDigit(s[p])) ++p;
    }
    // The exponent is taken only if a digit follows. "1e5" is one float, but "1e" gives the
    // integer 1 and then the name "e".
    if (p < n && (s[p] == 'e' || s[p] == 'E')) {
      std::size_t q = p + 1;
      if (q < n && (s[q] == '-' || s[q] == '+')) ++q;
      if (q < n && IsDigit(s[q])) {
        isFloat = true;
        p = q;
        while (p < n && IsDigit(s[p])) ++p;
      }
    }
    // Keeps the number and its terminator within the 72-byte buffer.
    if (p - pos_ > 64) return DXFILEERR_PARSEERROR;
    char buffer[72];
    std::memcpy(buffer, s + pos_, p - pos_);
    buffer[p - pos_] = 0;
    pos_ = p;
    if (isFloat) {
      t.kind = Tok::Float;
      t.number = std::strtod(buffer, nullptr);
      return S_OK;
    }
    char* end = nullptr;
    const long long v = std::strtoll(buffer, &end, 10);
    // Accepts both signed and unsigned 32-bit values. "-1" gives integer 0xFFFFFFFF and number
    // -1.0. strtoll saturates on overflow, so longer digit strings fail here too.
    if (v > 0xFFFFFFFFll || v < -0x80000000ll) return DXFILEERR_PARSEERROR;
    t.kind = Tok::Integer;
    t.integer = static_cast<std::uint32_t>(v);
    t.number = static_cast<double>(v);
    return S_OK;
  }
  if (c == '.') {
    t.kind = Tok::Dot;
    ++pos_;
    return S_OK;
  }
  if (IsNameStart(c)) {
    std::size_t p = pos_;
    while (p < n && IsNameChar(s[p])) ++p;
    if (p - pos_ > kMaxNameLength) return DXFILEERR_PARSEERROR;
    t.text.assign(reinterpret_cast<const char*>(s + pos_), p - pos_);
    pos_ = p;
    for (const Keyword& k : kKeywords) {
      if (t.text == k.text) {
        t.kind = k.kind;
        return S_OK;
      }
    }
    t.kind = Tok::Name;
    return S_OK;
  }
  return DXFILEERR_PARSEERROR;
}

HRESULT Lexer::ReadBinary(Token& t) {
  t.offset = pos_;
  // Inside a list the bytes are bare numbers without token codes, so this must come before any
  // code is read. The list's full length was checked when it was opened.
  if (listLeft_ > 0) {
    --listLeft_;
    if (!listFloat_) {
      t.kind = Tok::Integer;
      t.integer = U32();
      t.number = static_cast<double>(t.integer);
    } else if (header_.doubles) {
      double d;
      std::memcpy(&d, body_.data() + pos_, 8);
      pos_ += 8;
      t.kind = Tok::Float;
      t.number = d;
    } else {
      float f;
      std::memcpy(&f, body_.data() + pos_, 4);
      pos_ += 4;
      t.kind = Tok::Float;
      t.number = f;
    }
    return S_OK;
  }
  for (;;) {
    t.offset = pos_;
    if (pos_ >= body_.size()) {
      t.kind = Tok::End;
      return S_OK;
    }
    if (!Have(2)) return DXFILEERR_PARSEERROR;
    const std::uint16_t code = U16();
    switch (code) {
      case 1:    // name: count, bytes
      case 2: {  // string: count, bytes
        if (!Have(4)) return DXFILEERR_PARSEERROR;
        const std::uint32_t count = U32();
        if (!Have(count) || (code == 1 && count > kMaxNameLength)) return DXFILEERR_PARSEERROR;
        t.text.assign(reinterpret_cast<const char*>(body_.data() + pos_), count);
        pos_ += count;
        if (code == 1) {
          while (!t.text.empty() && t.text.back() == 0) t.text.pop_back();  // counted terminator
          // A name made up only of zero bytes is refused, while an empty string is a valid token.
          if (t.text.empty()) return DXFILEERR_PARSEERROR;
          t.kind = Tok::Name;
          return S_OK;
        }
        // Some writers count the string's terminator; its separator is the next token.
        if (!t.text.empty() && t.text.back() == 0) t.text.pop_back();
        t.kind = Tok::String;
        return S_OK;
      }
      case 3:
        if (!Have(4)) return DXFILEERR_PARSEERROR;
        t.kind = Tok::Integer;
        t.integer = U32();
        t.number = static_cast<double>(t.integer);
        return S_OK;
      case 5: {
        if (!Have(16)) return DXFILEERR_PARSEERROR;
        t.kind = Tok::Guid;
        t.guid.Data1 = U32();
        t.guid.Data2 = U16();
        t.guid.Data3 = U16();
        std::memcpy(t.guid.Data4, body_.data() + pos_, 8);
        pos_ += 8;
        return S_OK;
      }
      case 6:
      case 7: {
        if (!Have(4)) return DXFILEERR_PARSEERROR;
        const std::uint32_t count = U32();
        const std::size_t width = code == 6 ? 4 : (header_.doubles ? 8 : 4);
        // Dividing avoids an overflow: with a 32-bit size_t, 0x40000000 * 4 would wrap to 0 and
        // pass.
        if ((body_.size() - pos_) / width < count) return DXFILEERR_PARSEERROR;
        // An empty list yields no token; reading goes on with the next code.
        if (count == 0) continue;
        listFloat_ = code == 7;
        listLeft_ = count;
        // Recurses one level only, since listLeft_ is now above zero. The token's offset becomes
        // that of the first number, not of the list.
        return ReadBinary(t);
      }
      case 10: case 11: case 12: case 13: case 14: case 15: case 16: case 17: case 18:
      case 19: case 20: case 31: case 40: case 41: case 42: case 43: case 44: case 45:
      case 46: case 47: case 48: case 49: case 50: case 51: case 52:
        // These codes equal the Tok values, so a cast is enough. Changing the enum would break the
        // binary form.
        t.kind = static_cast<Tok>(code);
        return S_OK;
      default:
        return DXFILEERR_PARSEERROR;
    }
  }
}

}  // namespace xfile
