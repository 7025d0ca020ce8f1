/*
 * Turns .X input into a binary token stream and, on request, packs that stream into compressed
 * blocks. Convert checks the options, parses the input against the built-in templates, and passes
 * the resulting document to a Writer, which appends header, declared templates and objects to one
 * byte buffer. Compress works on such finished bytes, so it can also take a binary file from
 * elsewhere. Failures come back as text in Result::error.
 */
#include "xconv.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "rm_templates.h"
#include "xfile_api.h"
#include "xfile_document.h"

namespace xconv {

namespace {

using xfile::Prim;
using xfile::Tok;

// A code without a case keeps the initial text. The unsigned cast prints a negative code as its
// 32-bit pattern, so -1 gives "0xffffffff"; that is ten characters plus the terminator, which fits
// the buffer.
std::string ErrorText(std::int32_t hr) {
  const char* what = "cannot read the input";
  switch (hr) {
    case DXFILEERR_BADFILETYPE: what = "not an .X file (bad header)"; break;
    case DXFILEERR_BADFILEVERSION: what = "unsupported .X version"; break;
    case DXFILEERR_BADFILEFLOATSIZE: what = "bad float size in the header"; break;
    case DXFILEERR_BADFILECOMPRESSIONTYPE: what = "unknown format in the header"; break;
    case DXFILEERR_BADFILE: what = "damaged compressed data"; break;
    case DXFILEERR_PARSEERROR: what = "syntax error"; break;
    case DXFILEERR_NOTEMPLATE: what = "data object of an unknown template"; break;
    case DXFILEERR_BADARRAYSIZE: what = "bad array size"; break;
    default: break;
  }
  char code[16];
  std::snprintf(code, sizeof code, "0x%08x", static_cast<unsigned>(hr));
  return std::string(what) + " (" + code + ")";
}

// Append-only encoder. The float width is fixed at construction because the header announces it
// once for the whole file, so Header must come first and Take last.
class Writer {
 public:
  explicit Writer(bool doubles) : doubles_(doubles) {}

  void Header(const char* version) {
    Bytes("xof ", 4);
    Bytes(version, 4);
    Bytes("bin ", 4);
    Bytes(doubles_ ? "0064" : "0032", 4);
  }

  void Template(const xfile::Template& t) {
    Token(Tok::Template);
    Name(t.name);
    Token(Tok::OBrace);
    Guid(t.guid);
    // Tokens follow declaration order: a member "array DWORD a[n];" becomes Array, DWord, Name a,
    // OBracket, Name n, CBracket, Semicolon.
    for (const xfile::Member& m : t.members) {
      if (m.array) Token(Tok::Array);
      if (m.type)
        Name(m.type->name);
      else
        Token(PrimToken(m.prim));
      Name(m.name);
      for (const xfile::Dimension& d : m.dims) {
        Token(Tok::OBracket);
        // An empty member name marks a fixed dimension, written as an integer; otherwise the size
        // is the name of another member.
        if (d.member.empty()) {
          Token(Tok::Integer);
          U32(d.fixed);
        } else {
          Name(d.member);
        }
        Token(Tok::CBracket);
      }
      Token(Tok::Semicolon);
    }
    // Open templates end with "[...]" and restricted ones with a list of allowed names; for any
    // other setting no bracket is written.
    if (t.children == xfile::Template::Children::Open) {
      Token(Tok::OBracket);
      Token(Tok::Dot);
      Token(Tok::Dot);
      Token(Tok::Dot);
      Token(Tok::CBracket);
    } else if (t.children == xfile::Template::Children::Restricted) {
      Token(Tok::OBracket);
      for (std::size_t i = 0; i < t.allowed.size(); ++i) {
        if (i > 0) Token(Tok::Comma);
        Name(t.allowed[i]);
        // allowed and allowedGuids run in parallel, so they need equal lengths. An all-zero GUID
        // means that only the name is written.
        if (!(t.allowedGuids[i] == GUID{})) Guid(t.allowedGuids[i]);
      }
      Token(Tok::CBracket);
    }
    Token(Tok::CBrace);
  }

  // Writes values first, then children, recursing into nested objects; n.type must be set because
  // its name opens the object.
  void Object(const xfile::Node& n) {
    Name(n.type->name);
    if (!n.name.empty()) Name(n.name);
    if (n.hasId) Guid(n.id);
    Token(Tok::OBrace);
    std::size_t i = 0;
    while (i < n.values.size()) {
      const Prim p = n.values[i].prim;
      if (p == Prim::String) {
        const std::string& s = n.strings[n.values[i].string];
        Token(Tok::String);
        U32(static_cast<std::uint32_t>(s.size()));
        Bytes(s.data(), s.size());
        Token(Tok::Semicolon);
        ++i;
        continue;
      }
      const bool real = p == Prim::Float || p == Prim::Double;
      std::size_t end = i;
      // Extends the run while values stay on the same side of the real/integer split, so one count
      // covers neighbours of different integer types. Values DWord 3, Float 1, Float 2 become an
      // integer list of one and a float list of two. The value at i always matches, so the outer
      // loop advances.
      while (end < n.values.size() && n.values[end].prim != Prim::String &&
             (n.values[end].prim == Prim::Float || n.values[end].prim == Prim::Double) == real)
        ++end;
      Token(real ? Tok::FloatList : Tok::IntegerList);
      U32(static_cast<std::uint32_t>(end - i));
      for (; i < end; ++i) {
        if (!real) {
          U32(n.values[i].integer);
        } else if (doubles_) {
          Bytes(&n.values[i].number, 8);
        } else {
          const float f = static_cast<float>(n.values[i].number);
          Bytes(&f, 4);
        }
      }
    }
    for (const xfile::Child& c : n.children) {
      if (c.node) {
        Object(*c.node);
        continue;
      }
      // A child without a node is a reference, written in braces by name, GUID or both, instead of
      // repeating the object.
      Token(Tok::OBrace);
      if (!c.refName.empty()) Name(c.refName);
      if (c.refHasGuid) Guid(c.refGuid);
      Token(Tok::CBrace);
    }
    Token(Tok::CBrace);
  }

  // Moves the buffer out, so the Writer is finished after this call.
  std::vector<std::uint8_t> Take() { return std::move(out_); }

 private:
  static Tok PrimToken(Prim p) {
    switch (p) {
      case Prim::Word: return Tok::Word;
      case Prim::DWord: return Tok::DWord;
      case Prim::Float: return Tok::FloatType;
      case Prim::Double: return Tok::DoubleType;
      case Prim::Char: return Tok::Char;
      case Prim::UChar: return Tok::UChar;
      case Prim::SWord: return Tok::SWord;
      case Prim::SDWord: return Tok::SDWord;
      default: return Tok::LpStr;
    }
  }
  void Bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    out_.insert(out_.end(), b, b + n);
  }
  void U16(std::uint16_t v) {
    const std::uint8_t b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)};
    Bytes(b, 2);
  }
  // Shifts fix the byte order as low byte first on any host.
  void U32(std::uint32_t v) {
    const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                               std::uint8_t(v >> 24)};
    Bytes(b, 4);
  }
  void Token(Tok t) { U16(static_cast<std::uint16_t>(t)); }
  // The length prefix delimits the text; no terminator is written.
  void Name(const std::string& s) {
    Token(Tok::Name);
    U32(static_cast<std::uint32_t>(s.size()));
    Bytes(s.data(), s.size());
  }
  void Guid(const GUID& g) {
    Token(Tok::Guid);
    U32(g.Data1);
    U16(g.Data2);
    U16(g.Data3);
    Bytes(g.Data4, 8);
  }

  bool doubles_;
  std::vector<std::uint8_t> out_;
};

xfile::TemplateSet StandardTemplates() {
  xfile::Document doc;
  xfile::ParseDocument({D3DRM_XTEMPLATES, D3DRM_XTEMPLATE_BYTES}, {}, false, doc);
  return doc.templates;
}

}  // namespace

Result Convert(std::span<const std::uint8_t> input, const Options& options) {
  Result r;
  if (options.floatBits != 32 && options.floatBits != 64) {
    r.error = "float size must be 32 or 64";
    return r;
  }
  if (!options.version || std::strlen(options.version) != 4) {
    r.error = "version must have four digits";
    return r;
  }
  xfile::Document doc;
  const std::int32_t hr = xfile::ParseDocument(input, StandardTemplates(), true, doc);
  // Only negative codes are failures; zero and positive ones continue to the output.
  if (hr < 0) {
    r.error = ErrorText(hr) + ": " + doc.error.Text();
    return r;
  }
  Writer w(options.floatBits == 64);
  w.Header(options.version);
  for (const auto& t : doc.declared) w.Template(*t);
  for (const auto& n : doc.objects) w.Object(*n);
  r.bytes = w.Take();
  // The Writer's bytes serve as input while Compress fills a separate Result, so r must live until
  // the call returns.
  if (options.output == Output::Compressed) return Compress(r.bytes);
  return r;
}

Result Compress(std::span<const std::uint8_t> file) {
  Result r;
  // The size test comes first so that both comparisons stay inside the data.
  if (file.size() < 16 || std::memcmp(file.data(), "xof ", 4) != 0 ||
      std::memcmp(file.data() + 8, "bin ", 4) != 0) {
    r.error = "input is not a binary .X file";
    return r;
  }
  if (file.size() > 0xFFFFFFFFu) {
    r.error = "input too large";
    return r;
  }
  std::vector<std::uint8_t>& out = r.bytes;
  // Keeps version and float size, and swaps only the format tag at offset 8.
  out.assign(file.begin(), file.begin() + 16);
  std::memcpy(out.data() + 8, "bzip", 4);
  // The stored size counts the uncompressed file including its 16-byte header: 100016 bytes are
  // written as B0 86 01 00.
  const std::uint32_t total = static_cast<std::uint32_t>(file.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(total >> (8 * i)));

  z_stream z{};
  // Negative window bits select raw deflate, without zlib header or checksum.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    r.error = "zlib initialisation failed";
    return r;
  }
  constexpr std::size_t kBlock = 32768;
  const std::span<const std::uint8_t> body = file.subspan(16);
  std::vector<std::uint8_t> packed;
  for (std::size_t at = 0; at < body.size(); at += kBlock) {
    const std::size_t n = std::min(kBlock, body.size() - at);
    // Starts a separate stream for each block and drops the old history, so it must precede
    // setting the dictionary.
    deflateReset(&z);
    // The reader inflates each block with the previous one as its history.
    if (at > 0) deflateSetDictionary(&z, body.data() + at - kBlock, kBlock);
    // Leaves enough room for a single Z_FINISH call to complete the block; any result but
    // Z_STREAM_END is treated as failure.
    packed.resize(deflateBound(&z, n) + 16);
    z.next_in = const_cast<Bytef*>(body.data() + at);
    z.avail_in = static_cast<uInt>(n);
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) {
      deflateEnd(&z);
      r.bytes.clear();
      r.error = "zlib compression failed";
      return r;
    }
    // The block size includes the two bytes "CK", hence + 2 here and - 2 when copying: 500 packed
    // bytes are recorded as 502. The uncompressed length n precedes it, and at most 32768 fits its
    // 16 bits.
    const std::size_t size = packed.size() - z.avail_out + 2;
    out.push_back(static_cast<std::uint8_t>(n));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(size));
    out.push_back(static_cast<std::uint8_t>(size >> 8));
    out.push_back('C');
    out.push_back('K');
    out.insert(out.end(), packed.begin(), packed.begin() + (size - 2));
  }
  deflateEnd(&z);
  return r;
}

}  // namespace xconv
