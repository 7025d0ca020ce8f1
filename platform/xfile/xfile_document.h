// The parsed form of an .X file: template declarations and a tree of data objects with their
// typed values, packed data and references. Shared by the reader's objects and the converter.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "win_types.h"
#include "xfile_lexer.h"

struct IDirectXFileData;

namespace xfile {

enum class Prim : std::uint8_t { None, Word, DWord, Float, Double, Char, UChar, SWord, SDWord, String };

struct Template;

struct Dimension {
  std::uint32_t fixed = 0;
  std::string member;  // when set, the size is the value of this earlier member
};

struct Member {
  Prim prim = Prim::None;
  const Template* type = nullptr;  // a structure member when prim is None
  std::string name;
  bool array = false;
  std::vector<Dimension> dims;
};

struct Template {
  enum class Children { Closed, Open, Restricted };
  std::string name;
  GUID guid{};
  std::vector<Member> members;
  Children children = Children::Closed;
  std::vector<std::string> allowed;  // restriction names, in declaration order
  std::vector<GUID> allowedGuids;    // zero GUID where the declaration gave none
  bool hasValues = false;            // reading an instance consumes at least one value
};

// Known templates: every declaration is kept alive, the newest one wins a name.
class TemplateSet {
 public:
  const Template* Find(const std::string& name) const;
  const Template* FindGuid(const GUID& guid) const;
  void Add(std::shared_ptr<const Template> t);
  std::size_t Size() const { return all_.size(); }

 private:
  std::vector<std::shared_ptr<const Template>> all_;
  std::map<std::string, const Template*> byName_;
};

struct Value {
  Prim prim = Prim::None;
  std::uint32_t integer = 0;
  double number = 0.0;
  std::uint32_t string = 0;  // index into Node::strings
};

struct Node;

struct Child {
  std::unique_ptr<Node> node;  // a data object, or
  std::string refName;         // a reference by name and/or GUID
  GUID refGuid{};
  bool refHasGuid = false;
  const Node* target = nullptr;  // the referenced object, when found
};

struct Node {
  const Template* type = nullptr;
  std::string name;
  GUID id{};
  bool hasId = false;
  std::vector<Value> values;
  std::deque<std::string> strings;  // stable storage behind the packed string pointers
  std::vector<std::uint8_t> data;   // packed values, as GetData hands them out
  struct Span {
    std::string member;
    std::uint32_t offset, size;
  };
  std::vector<Span> spans;  // top-level members in data
  std::vector<Child> children;
};

// Where reading stopped: the template or token there, its byte offset in the file (in the
// uncompressed file for compressed data) and, for the text forms, its line.
struct ParseError {
  std::string near;
  std::size_t offset = 0;
  std::size_t line = 0;  // 0 for the binary forms
  std::string Text() const;  // "unknown template 'Gizmo' at byte 34, line 2"
};

struct Document {
  Header header;
  ParseError error;  // set when ParseDocument fails
  TemplateSet templates;
  std::vector<std::shared_ptr<const Template>> declared;  // templates the file declares
  std::vector<std::unique_ptr<Node>> objects;              // top-level data objects
};

// Parses a whole file. known holds the templates registered before; the document gets a copy
// extended by the file's own declarations. dataAllowed false accepts template declarations only.
HRESULT ParseDocument(std::span<const std::uint8_t> file, const TemplateSet& known,
                      bool dataAllowed, Document& doc);

std::size_t PrimSize(Prim p);

// The object behind a data object of the reader (the same for every IDirectXFileData that
// stands for it, resolved references included), or null for data objects of other origin.
const void* DataIdentity(::IDirectXFileData* data);

}  // namespace xfile
