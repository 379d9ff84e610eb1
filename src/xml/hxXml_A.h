#pragma once
// The handler base: sixteen slots that do nothing. The tree builder overrides start element, end
// element, character data and reset; the others are hooks named after the Expat handler they would
// serve, and nothing calls them.
#include "xml/hxXml_T.h"

namespace btd {

class hxXml_A : public hxXml_T<hxXml_A> {
 public:
  ~hxXml_A() override = default;

  virtual void StartElement(const char16_t* name, const char16_t** attributes) {}      // 0
  virtual void EndElement(const char16_t* name) {}                                     // 1
  virtual void CharacterData(const char16_t* text, int length) {}                      // 2
  virtual void ProcessingInstruction(const char16_t* target, const char16_t* data) {}  // 3
  virtual void Comment(const char16_t* text) {}                                        // 4
  virtual void StartCdata() {}                                                         // 5
  virtual void EndCdata() {}                                                           // 6
  virtual void Default(const char16_t* text, int length) {}                            // 7
  virtual bool ExternalEntityRef(const char16_t* context, const char16_t* base, const char16_t* systemId,
                                 const char16_t* publicId) {
    return false;
  }                                                                                                  // 8
  virtual bool UnknownEncoding(const char16_t* name, void* info) { return false; }                   // 9
  virtual void StartNamespace(const char16_t* prefix, const char16_t* uri) {}                        // 10
  virtual void EndNamespace(const char16_t* prefix) {}                                               // 11
  virtual void XmlDeclaration(const char16_t* version, const char16_t* encoding, int standalone) {}  // 12
  virtual void StartDoctype(const char16_t* name, const char16_t* systemId, const char16_t* publicId,
                            int hasInternalSubset) {}  // 13
  virtual void EndDoctype() {}                         // 14
  virtual void Reset() {}                              // 15
};

}  // namespace btd
