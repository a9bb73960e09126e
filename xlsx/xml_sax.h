#pragma once
// Streams one part of the package through libxml2's SAX2 parser: memory follows what the
// handler keeps, never the size of the XML. Elements are seen by local name, so the strict and
// transitional namespaces read alike.
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace xlsx {

class Package;

// A local name as libxml2 hands it over, compared without measuring it first (sheets hold millions).
class XmlName {
 public:
  explicit XmlName(const char* name) : name_(name) {}
  bool operator==(const char* other) const { return name_[0] == other[0] && std::strcmp(name_, other) == 0; }
  std::string str() const { return name_; }

 private:
  const char* name_;
};

// The attributes of one start tag, as libxml2 hands them over (no copies).
class XmlAttributes {
 public:
  XmlAttributes(const unsigned char** raw, int count) : raw_(raw), count_(count) {}
  // Value of the attribute with this local name and no namespace.
  std::optional<std::string_view> get(const char* local) const { return find(local, false); }
  // Value of the attribute with this local name in any namespace (r:id).
  std::optional<std::string_view> get_qualified(const char* local) const { return find(local, true); }
  // An attribute that may hold "&": libxml2 hands an "&" of an attribute over as "&#38;" when it does
  // not substitute entities (which stays off, so that no external entity is ever loaded).
  std::optional<std::string> get_text(const char* local) const;

 private:
  std::optional<std::string_view> find(const char* local, bool qualified) const;
  const unsigned char** raw_;
  int count_;
};

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void start(XmlName local, const XmlAttributes& attributes) = 0;
  virtual void end(XmlName local) = 0;
  virtual void text(std::string_view chars) = 0;
  // Called by a handler that has seen enough: parsing ends after the current chunk.
  void stop() { stopped_ = true; }
  bool stopped() const { return stopped_; }

 private:
  bool stopped_ = false;
};

// Throws WorkbookError(DamagedPart) when the part is missing, cannot be inflated or is not
// well-formed XML. Exceptions thrown by the handler pass through unchanged.
void parse_part(const Package& package, std::string_view part, XmlHandler& handler);

}  // namespace xlsx
