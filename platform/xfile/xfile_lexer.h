// Token stream shared by the three forms of .X data: the header is checked, compressed bodies
// are inflated, and text and binary bodies yield the same tokens (binary number lists are handed
// out one number at a time).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "win_types.h"

namespace xfile {

// Token codes of the binary form; Float stands for one value of a binary float list.
enum class Tok : std::uint16_t {
  End = 0,
  Name = 1,
  String = 2,
  Integer = 3,
  Guid = 5,
  IntegerList = 6,
  FloatList = 7,
  OBrace = 10,
  CBrace = 11,
  OParen = 12,
  CParen = 13,
  OBracket = 14,
  CBracket = 15,
  OAngle = 16,
  CAngle = 17,
  Dot = 18,
  Comma = 19,
  Semicolon = 20,
  Template = 31,
  Word = 40,
  DWord = 41,
  FloatType = 42,
  DoubleType = 43,
  Char = 44,
  UChar = 45,
  SWord = 46,
  SDWord = 47,
  Void = 48,
  LpStr = 49,
  Unicode = 50,
  CString = 51,
  Array = 52,
  Float = 0x100,
};

struct Token {
  Tok kind = Tok::End;
  std::uint32_t integer = 0;  // Integer (two's complement for negative text values)
  double number = 0.0;        // Float
  std::string text;           // Name, String
  GUID guid{};                // Guid
  std::size_t offset = 0;     // where the token starts in the body
};

inline constexpr std::size_t kMaxNameLength = 263;
inline constexpr std::size_t kHeaderSize = 16;

enum class Form { Text, Binary };

struct Header {
  Form form = Form::Text;
  bool compressed = false;
  bool doubles = false;  // 64-bit floats in binary float lists
  char version[5] = {};
};

// Checks the 16-byte header and returns the body (inflated into storage when compressed).
HRESULT OpenBody(std::span<const std::uint8_t> file, Header& header,
                 std::vector<std::uint8_t>& storage, std::span<const std::uint8_t>& body);

// Inflates MSZIP blocks (after the header) into out; limit bounds the output size.
HRESULT InflateMsZip(std::span<const std::uint8_t> in, std::size_t limit,
                     std::vector<std::uint8_t>& out);

class Lexer {
 public:
  Lexer(std::span<const std::uint8_t> body, const Header& header);

  // Fills t with the next token (Tok::End at the end of the data).
  HRESULT Next(Token& t);
  // The next token without consuming it.
  HRESULT Peek(const Token*& t);
  // Where the most recently read token (consumed or peeked) starts, or where reading failed,
  // and a short description of it for error messages.
  std::size_t LastOffset() const { return lastOffset_; }
  std::string LastToken() const;

 private:
  HRESULT Read(Token& t);
  HRESULT ReadText(Token& t);
  HRESULT ReadBinary(Token& t);
  bool Have(std::size_t n) const { return body_.size() - pos_ >= n; }
  std::uint32_t U32();
  std::uint16_t U16();

  std::span<const std::uint8_t> body_;
  std::size_t pos_ = 0;
  Header header_;
  std::uint32_t listLeft_ = 0;  // numbers left in the current binary list
  bool listFloat_ = false;
  std::size_t lastOffset_ = 0;
  bool lastFailed_ = false;
  Token last_;  // kind, value and text of the last token read (no GUID), for LastToken
  bool peeked_ = false;
  HRESULT peekResult_ = 0;
  Token peek_;
};

}  // namespace xfile
