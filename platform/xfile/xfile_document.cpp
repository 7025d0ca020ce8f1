/*
 * Turns the tokens of an .X file into templates and a tree of data nodes with packed values.
 * ParseDocument opens the body, copies the known templates into the document and runs the Parser,
 * which reads templates and objects in file order. A template has to be known before an object or
 * another template uses it, because it decides how many values are read and of what kind. Each
 * object's values are collected in a flat list and then packed into bytes, and its children
 * follow. References are resolved once the whole tree exists, so they may point forward. On
 * failure, the lexer's last position supplies the error text.
 */
#include "xfile_document.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <limits>

#include "xfile_api.h"

namespace xfile {

namespace {

// Bounds the recursion on nested objects and structures, so deeply nested input ends in a parse
// error instead of using up the stack. Depth 64 is still accepted, 65 is not.
constexpr int kMaxDepth = 64;

bool IsSeparator(Tok k) { return k == Tok::Comma || k == Tok::Semicolon; }

// None tells the template parser that the token is no built-in type and must be the name of
// another template.
Prim PrimOf(Tok k) {
  switch (k) {
    case Tok::Word: return Prim::Word;
    case Tok::DWord: return Prim::DWord;
    case Tok::FloatType: return Prim::Float;
    case Tok::DoubleType: return Prim::Double;
    case Tok::Char: return Prim::Char;
    case Tok::UChar: return Prim::UChar;
    case Tok::SWord: return Prim::SWord;
    case Tok::SDWord: return Prim::SDWord;
    case Tok::LpStr:
    case Tok::CString: return Prim::String;
    default: return Prim::None;
  }
}

// Also true for Prim::None, so callers that need a real integer type test for None separately.
bool IsIntegerPrim(Prim p) { return p != Prim::Float && p != Prim::Double && p != Prim::String; }

// Recursive descent over the lexer. tok_ is the last token consumed and the next read overwrites
// it, so anything needed later is copied out first; Peek looks ahead without touching tok_.
class Parser {
 public:
  Parser(Lexer& lex, Document& doc) : lex_(lex), doc_(doc) {}

  // With dataAllowed false, an object at the top level falls through to the parse error, so the
  // stream may hold just templates and separators.
  HRESULT Run(bool dataAllowed) {
    for (;;) {
      const Token* t;
      HRESULT hr = lex_.Peek(t);
      if (FAILED(hr)) return hr;
      if (t->kind == Tok::End) break;
      if (t->kind == Tok::Template) {
        hr = ParseTemplate();
      } else if (t->kind == Tok::Name && dataAllowed) {
        auto node = std::make_unique<Node>();
        hr = ParseObject(*node, 0);
        // An object joins the document once it has parsed completely; a failed one is dropped with
        // its node.
        if (SUCCEEDED(hr)) doc_.objects.push_back(std::move(node));
      } else if (IsSeparator(t->kind)) {
        hr = lex_.Next(tok_);  // stray separators between objects
      } else {
        return DXFILEERR_PARSEERROR;
      }
      if (FAILED(hr)) return hr;
    }
    // Has to wait for the last object, since a reference may name one that comes later in the
    // file.
    ResolveReferences();
    return S_OK;
  }

 std::string missingTemplate;  // set when a template is neither declared nor registered

 private:
  HRESULT NoTemplate(const std::string& name) {
    missingTemplate = name;
    return DXFILEERR_NOTEMPLATE;
  }

  HRESULT Expect(Tok kind) {
    HRESULT hr = lex_.Next(tok_);
    if (FAILED(hr)) return hr;
    return tok_.kind == kind ? S_OK : DXFILEERR_PARSEERROR;
  }

  HRESULT Peek(const Token*& t) { return lex_.Peek(t); }

  // Any run of commas and semicolons counts as one gap, so "1;;,2" reads the same as "1;2".
  HRESULT SkipSeparators() {
    for (;;) {
      const Token* t;
      HRESULT hr = lex_.Peek(t);
      if (FAILED(hr)) return hr;
      if (!IsSeparator(t->kind)) return S_OK;
      lex_.Next(tok_);
    }
  }

  // Reads the template into a new object and publishes it at the end. Until then a lookup of its
  // own name finds an earlier template or nothing, so a template can't contain itself.
  HRESULT ParseTemplate() {
    auto t = std::make_shared<Template>();
    HRESULT hr = Expect(Tok::Template);
    if (SUCCEEDED(hr)) hr = Expect(Tok::Name);
    if (FAILED(hr)) return hr;
    t->name = tok_.text;
    if (FAILED(hr = Expect(Tok::OBrace)) || FAILED(hr = Expect(Tok::Guid))) return hr;
    t->guid = tok_.guid;
    for (;;) {
      HRESULT hr2 = lex_.Next(tok_);
      if (FAILED(hr2)) return hr2;
      if (tok_.kind == Tok::CBrace) break;
      // The child restriction comes last: after it, the closing brace must follow.
      if (tok_.kind == Tok::OBracket) {
        if (FAILED(hr2 = ParseRestriction(*t))) return hr2;
        if (FAILED(hr2 = Expect(Tok::CBrace))) return hr2;
        break;
      }
      Member m;
      if (tok_.kind == Tok::Array) {
        m.array = true;
        if (FAILED(hr2 = lex_.Next(tok_))) return hr2;
      }
      m.prim = PrimOf(tok_.kind);
      if (m.prim == Prim::None) {
        if (tok_.kind != Tok::Name) return DXFILEERR_PARSEERROR;
        m.type = doc_.templates.Find(tok_.text);
        if (!m.type) return NoTemplate(tok_.text);
      }
      if (FAILED(hr2 = Expect(Tok::Name))) return hr2;
      m.name = tok_.text;
      for (;;) {
        if (FAILED(hr2 = lex_.Next(tok_))) return hr2;
        if (tok_.kind == Tok::Semicolon) break;
        if (tok_.kind != Tok::OBracket || !m.array) return DXFILEERR_PARSEERROR;
        if (FAILED(hr2 = lex_.Next(tok_))) return hr2;
        Dimension d;
        if (tok_.kind == Tok::Integer) {
          d.fixed = tok_.integer;
        } else if (tok_.kind == Tok::Name) {
          d.member = tok_.text;
          bool found = false;
          // A named dimension must refer to an earlier non-array integer member of the same
          // template, as in "DWORD n; array FLOAT v[n];". Its value has then been read by the time
          // ParseMembers needs the array's length.
          for (const Member& earlier : t->members)
            found |= !earlier.array && earlier.name == d.member && IsIntegerPrim(earlier.prim) &&
                     earlier.prim != Prim::None;
          if (!found) return DXFILEERR_BADARRAYSIZE;
        } else {
          return DXFILEERR_PARSEERROR;
        }
        m.dims.push_back(std::move(d));
        if (FAILED(hr2 = Expect(Tok::CBracket))) return hr2;
      }
      // The array keyword and the brackets go together: brackets without the keyword were refused
      // above, and the keyword without brackets is refused here.
      if (m.array && m.dims.empty()) return DXFILEERR_PARSEERROR;
      // The order of the test matters: type is null for a built-in member, and the left side keeps
      // it from being followed. A structure made up entirely of valueless structures stays
      // valueless.
      t->hasValues |= m.prim != Prim::None || m.type->hasValues;
      t->members.push_back(std::move(m));
    }
    // From here on, later templates and objects can use this one; declared lists separately what
    // this file itself added.
    doc_.templates.Add(t);
    doc_.declared.push_back(t);
    return S_OK;
  }

  // After '[': "...", or names (each with an optional GUID) separated by commas, then ']'.
  HRESULT ParseRestriction(Template& t) {
    HRESULT hr = lex_.Next(tok_);
    if (FAILED(hr)) return hr;
    // An ellipsis arrives as three Dot tokens, and it can't be mixed with names.
    if (tok_.kind == Tok::Dot) {
      if (FAILED(hr = Expect(Tok::Dot)) || FAILED(hr = Expect(Tok::Dot))) return hr;
      t.children = Template::Children::Open;
      return Expect(Tok::CBracket);
    }
    t.children = Template::Children::Restricted;
    for (;;) {
      if (tok_.kind != Tok::Name) return DXFILEERR_PARSEERROR;
      t.allowed.push_back(tok_.text);
      GUID g{};
      if (FAILED(hr = lex_.Next(tok_))) return hr;
      if (tok_.kind == Tok::Guid) {
        g = tok_.guid;
        if (FAILED(hr = lex_.Next(tok_))) return hr;
      }
      // Pushed for every name, with or without a GUID, so that allowed and allowedGuids keep
      // matching indices.
      t.allowedGuids.push_back(g);
      if (tok_.kind == Tok::CBracket) return S_OK;
      if (tok_.kind != Tok::Comma) return DXFILEERR_PARSEERROR;
      if (FAILED(hr = lex_.Next(tok_))) return hr;
    }
  }

  // "Type [name] [<guid>] { [<guid>] values children }"
  HRESULT ParseObject(Node& node, int depth) {
    if (depth > kMaxDepth) return DXFILEERR_PARSEERROR;
    HRESULT hr = Expect(Tok::Name);
    if (FAILED(hr)) return hr;
    node.type = doc_.templates.Find(tok_.text);
    if (!node.type) return NoTemplate(tok_.text);
    if (FAILED(hr = lex_.Next(tok_))) return hr;
    if (tok_.kind == Tok::Name) {
      node.name = tok_.text;
      if (FAILED(hr = lex_.Next(tok_))) return hr;
    }
    if (tok_.kind == Tok::Guid) {
      node.id = tok_.guid;
      node.hasId = true;
      if (FAILED(hr = lex_.Next(tok_))) return hr;
    }
    if (tok_.kind != Tok::OBrace) return DXFILEERR_PARSEERROR;
    const Token* t;
    if (FAILED(hr = Peek(t))) return hr;
    // The GUID may stand before the brace or just inside it; if both are given, the inner one
    // replaces the outer. It is peeked because the token may instead be the first value.
    if (t->kind == Tok::Guid) {
      node.id = t->guid;
      node.hasId = true;
      lex_.Next(tok_);
    }
    // The template alone decides where the values end and the children begin, so a wrong count
    // shows up as a parse error at the next token.
    if (FAILED(hr = ParseMembers(*node.type, node, depth, true))) return hr;
    // Runs after the last value is read because the packed bytes hold pointers into node.strings,
    // which must not grow or move afterwards.
    Pack(node);
    for (;;) {
      if (FAILED(hr = SkipSeparators()) || FAILED(hr = Peek(t))) return hr;
      if (t->kind == Tok::CBrace) {
        lex_.Next(tok_);
        return S_OK;
      }
      Child child;
      // A brace in child position opens a reference: a name, a GUID or both. Its target is filled
      // in later by ResolveReferences.
      if (t->kind == Tok::OBrace) {
        lex_.Next(tok_);
        if (FAILED(hr = lex_.Next(tok_))) return hr;
        if (tok_.kind == Tok::Name) {
          child.refName = tok_.text;
          if (FAILED(hr = lex_.Next(tok_))) return hr;
        }
        if (tok_.kind == Tok::Guid) {
          child.refGuid = tok_.guid;
          child.refHasGuid = true;
          if (FAILED(hr = lex_.Next(tok_))) return hr;
        }
        if (tok_.kind != Tok::CBrace || (child.refName.empty() && !child.refHasGuid))
          return DXFILEERR_PARSEERROR;
      } else if (t->kind == Tok::Name) {
        // The type name was merely peeked, so ParseObject reads the child from its start.
        child.node = std::make_unique<Node>();
        if (FAILED(hr = ParseObject(*child.node, depth + 1))) return hr;
      } else {
        return DXFILEERR_PARSEERROR;
      }
      node.children.push_back(std::move(child));
    }
  }

  // Appends the template's values to the node's flat list and calls itself for nested structures.
  // Spans are recorded just at the top level, so a nested structure's members are covered by the
  // span of the member that holds them.
  HRESULT ParseMembers(const Template& t, Node& node, int depth, bool top) {
    if (depth > kMaxDepth) return DXFILEERR_PARSEERROR;
    // Integer members read so far at this level. Each nested structure starts with an empty list,
    // so a dimension can't see the members of the enclosing one.
    std::vector<std::pair<const std::string*, std::uint32_t>> scope;
    for (const Member& m : t.members) {
      const std::size_t first = node.values.size();
      std::uint64_t count = 1;
      for (const Dimension& d : m.dims) {
        std::uint64_t n = d.fixed;
        if (!d.member.empty()) {
          bool found = false;
          // Searched backwards, so if a name is repeated the latest value counts.
          for (auto it = scope.rbegin(); it != scope.rend() && !found; ++it)
            if (*it->first == d.member) n = it->second, found = true;
          if (!found) return DXFILEERR_BADARRAYSIZE;
        }
        count *= n;
        // Checked after each factor, before the product can grow further. Dimensions of 65536 by
        // 65536 give 4294967296, one above the limit, and fail. A zero dimension makes the array
        // empty.
        if (count > std::numeric_limits<std::uint32_t>::max()) return DXFILEERR_BADARRAYSIZE;
      }
      // A structure without values consumes nothing: reading it repeatedly would only spin.
      if (m.prim == Prim::None && !m.type->hasValues) count = 0;
      for (std::uint64_t i = 0; i < count; ++i) {
        HRESULT hr = m.prim == Prim::None ? ParseMembers(*m.type, node, depth + 1, false)
                                          : ParseValue(m.prim, node);
        if (FAILED(hr)) return hr;
      }
      // The value just read is the last in the list. The test for None keeps structures out, which
      // IsIntegerPrim would let through.
      if (!m.array && m.prim != Prim::None && IsIntegerPrim(m.prim))
        scope.emplace_back(&m.name, node.values.back().integer);
      // For now the offset is an index into the values and the size is unset; Pack turns both into
      // bytes.
      if (top) node.spans.push_back({m.name, static_cast<std::uint32_t>(first), 0});
    }
    return S_OK;
  }

  // Skips separators before the value and leaves those after it to the next read, so their number
  // and kind are not checked.
  HRESULT ParseValue(Prim prim, Node& node) {
    HRESULT hr = SkipSeparators();
    if (SUCCEEDED(hr)) hr = lex_.Next(tok_);
    if (FAILED(hr)) return hr;
    Value v;
    v.prim = prim;
    if (prim == Prim::String) {
      if (tok_.kind != Tok::String) return DXFILEERR_PARSEERROR;
      v.string = static_cast<std::uint32_t>(node.strings.size());
      node.strings.push_back(std::move(tok_.text));
    } else if (prim == Prim::Float || prim == Prim::Double) {
      // Whole numbers are accepted for floating-point members. The token's 32 bits are taken as
      // signed, so 0xFFFFFFFF becomes -1.0.
      if (tok_.kind != Tok::Float && tok_.kind != Tok::Integer) return DXFILEERR_PARSEERROR;
      v.number = tok_.kind == Tok::Integer
                     ? static_cast<double>(static_cast<std::int32_t>(tok_.integer))
                     : tok_.number;
    } else {
      if (tok_.kind == Tok::Integer) {
        v.integer = tok_.integer;
      } else if (tok_.kind == Tok::Float && tok_.number >= -2147483648.0 &&
                 tok_.number <= 4294967295.0 &&
                 tok_.number == static_cast<double>(static_cast<std::int64_t>(tok_.number))) {
        v.integer = static_cast<std::uint32_t>(static_cast<std::int64_t>(tok_.number));
      } else {
        return DXFILEERR_PARSEERROR;
      }
    }
    node.values.push_back(v);
    return S_OK;
  }

  // Lays the values out as GetData returns them; the spans turn from value indices into bytes.
  static void Pack(Node& node) {
    // The total is added up first so the buffer is sized once and no copy runs past it. PrimSize
    // must therefore agree with the bytes copied for each kind below.
    std::size_t bytes = 0;
    for (const Value& v : node.values) bytes += PrimSize(v.prim);
    node.data.resize(bytes);
    // Byte offset of each value, plus one entry for the end. A WORD followed by a DWORD gives 0,
    // 2, 6: there is no padding, hence the memcpy calls for possibly unaligned places.
    std::vector<std::uint32_t> offsets(node.values.size() + 1);
    std::uint8_t* out = node.data.data();
    std::size_t at = 0;
    for (std::size_t i = 0; i < node.values.size(); ++i) {
      const Value& v = node.values[i];
      offsets[i] = static_cast<std::uint32_t>(at);
      switch (v.prim) {
        case Prim::Word:
        case Prim::SWord: {
          std::uint16_t w = static_cast<std::uint16_t>(v.integer);
          std::memcpy(out + at, &w, 2);
          break;
        }
        case Prim::DWord:
        case Prim::SDWord: std::memcpy(out + at, &v.integer, 4); break;
        case Prim::Char:
        case Prim::UChar: out[at] = static_cast<std::uint8_t>(v.integer); break;
        case Prim::Float: {
          float f = static_cast<float>(v.number);
          std::memcpy(out + at, &f, 4);
          break;
        }
        case Prim::Double: std::memcpy(out + at, &v.number, 8); break;
        case Prim::String: {
          // The packed data holds the address of the text, not the text itself, so it is valid as
          // long as the node keeps its strings.
          const char* p = node.strings[v.string].c_str();
          std::memcpy(out + at, &p, sizeof p);
          break;
        }
        case Prim::None: break;
      }
      at += PrimSize(v.prim);
    }
    offsets[node.values.size()] = static_cast<std::uint32_t>(at);
    // Works forwards because each span's end is the next span's start, which must still be a value
    // index when it is read. An empty array starts where the next member does and gets size 0.
    for (std::size_t i = 0; i < node.spans.size(); ++i) {
      const std::uint32_t firstValue = node.spans[i].offset;
      const std::uint32_t endValue = i + 1 < node.spans.size()
                                         ? node.spans[i + 1].offset
                                         : static_cast<std::uint32_t>(node.values.size());
      node.spans[i].offset = offsets[firstValue];
      node.spans[i].size = offsets[endValue] - offsets[firstValue];
    }
  }

  // References point at any data object of the file: the first in file order with that name
  // (and, when both give one, that GUID), or with that GUID.
  void ResolveReferences() {
    std::unordered_map<std::string, std::vector<const Node*>> byName;
    std::unordered_map<std::string, const Node*> byId;  // first object with each GUID
    std::vector<Node*> stack;
    // The GUID's raw bytes serve as the map key; the explicit length keeps zero bytes from cutting
    // it short.
    auto key = [](const GUID& g) { return std::string(reinterpret_cast<const char*>(&g), sizeof g); };
    // Pointers into the children lists, which is sound because parsing is over and the lists no
    // longer grow.
    std::vector<Child*> references;
    // Pushed in reverse so that the first object is popped first; the children below are handled
    // the same way. The rule that the first match wins depends on this order.
    for (auto it = doc_.objects.rbegin(); it != doc_.objects.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {  // pre-order, file order
      Node* n = stack.back();
      stack.pop_back();
      if (n->hasId) byId.emplace(key(n->id), n);
      if (!n->name.empty()) byName[n->name].push_back(n);
      for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) {
        if (it->node)
          stack.push_back(it->node.get());
        else
          references.push_back(&*it);
      }
    }
    // A reference without a match is not an error here: its target is left as it was and parsing
    // still succeeds.
    for (Child* ref : references) {
      if (!ref->refName.empty()) {
        auto found = byName.find(ref->refName);
        if (found == byName.end()) continue;
        // With two objects named "a" that have different GUIDs, a reference giving the name and
        // the second GUID skips the first. If no object of that name fits, the GUID is not tried
        // by itself.
        for (const Node* n : found->second)
          if (!ref->refHasGuid || !n->hasId || n->id == ref->refGuid) {
            ref->target = n;
            break;
          }
      } else if (auto found = byId.find(key(ref->refGuid)); found != byId.end()) {
        ref->target = found->second;
      }
    }
  }

  Lexer& lex_;
  Document& doc_;
  Token tok_;
};

}  // namespace

std::size_t PrimSize(Prim p) {
  switch (p) {
    case Prim::Word:
    case Prim::SWord: return 2;
    case Prim::DWord:
    case Prim::SDWord:
    case Prim::Float: return 4;
    case Prim::Double: return 8;
    case Prim::Char:
    case Prim::UChar: return 1;
    // The size of a pointer on the platform, so an object with strings packs to a different length
    // on 32-bit and 64-bit builds.
    case Prim::String: return sizeof(const char*);
    case Prim::None: return 0;
  }
  return 0;
}

// An exact match is preferred; the slower scan that ignores case runs when there is none.
const Template* TemplateSet::Find(const std::string& name) const {
  auto it = byName_.find(name);
  if (it != byName_.end()) return it->second;
  for (const auto& [key, t] : byName_)
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return t;
  return nullptr;
}

// Searches from the newest, so a template added later hides an earlier one with the same GUID.
const Template* TemplateSet::FindGuid(const GUID& guid) const {
  for (auto it = all_.rbegin(); it != all_.rend(); ++it)
    if ((*it)->guid == guid) return it->get();
  return nullptr;
}

// A repeated name now leads to the new template, but the old one stays in all_, because members of
// other templates and existing nodes may still point to it.
void TemplateSet::Add(std::shared_ptr<const Template> t) {
  byName_[t->name] = t.get();
  all_.push_back(std::move(t));
}

std::string ParseError::Text() const {
  std::string s = near + " at byte " + std::to_string(offset);
  if (line) s += ", line " + std::to_string(line);
  return s;
}

HRESULT ParseDocument(std::span<const std::uint8_t> file, const TemplateSet& known,
                      bool dataAllowed, Document& doc) {
  // Declared here so that it outlives the lexer and parser, since body may refer to it.
  std::vector<std::uint8_t> storage;
  std::span<const std::uint8_t> body;
  HRESULT hr = OpenBody(file, doc.header, storage, body);
  if (FAILED(hr)) {
    doc.error = {hr == DXFILEERR_BADFILE ? "the compressed data" : "the header", 0, 0};
    return hr;
  }
  // Works on a copy, so templates declared in this file don't reach the caller's set.
  doc.templates = known;
  Lexer lex(body, doc.header);
  Parser parser(lex, doc);
  hr = parser.Run(dataAllowed);
  if (FAILED(hr)) {
    // Limited to the body's size so that the newline count below stays inside it.
    const std::size_t at = std::min(lex.LastOffset(), body.size());
    doc.error.near = parser.missingTemplate.empty()
                         ? "unexpected " + lex.LastToken()
                         : "unknown template '" + parser.missingTemplate + "'";
    if (hr == DXFILEERR_BADARRAYSIZE) doc.error.near = "bad array size near " + lex.LastToken();
    // The lexer counts from the start of the body, so the header's length is added.
    doc.error.offset = kHeaderSize + at;
    doc.error.line = 0;
    if (doc.header.form == Form::Text)
      doc.error.line = 1 + static_cast<std::size_t>(std::count(body.begin(), body.begin() + at, '\n'));
  }
  return hr;
}

}  // namespace xfile
