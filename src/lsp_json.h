// The protocol's JSON as the language server's handlers read and write it: the members a
// message must hold, and positions.
#ifndef MML2VOZ_LSP_JSON_H
#define MML2VOZ_LSP_JSON_H

#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "lsp_text.h"

namespace mml2voz {
namespace lsp {

using json = nlohmann::json;

// A message whose params are not what its method takes.
struct BadParams : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline const json& member(const json& j, const char* key) {
  if (!j.is_object()) throw BadParams(std::string("no object holding '") + key + "'");
  const auto it = j.find(key);
  if (it == j.end()) throw BadParams(std::string("no '") + key + "'");
  return *it;
}

inline const std::string& string_of(const json& j, const char* key) {
  const json& v = member(j, key);
  if (!v.is_string()) throw BadParams(std::string("'") + key + "' is no string");
  return v.get_ref<const std::string&>();
}

inline std::uint64_t uint_of(const json& j, const char* key) {
  const json& v = member(j, key);
  if (!v.is_number_unsigned()) throw BadParams(std::string("'") + key + "' is no position");
  return v.get<std::uint64_t>();
}

// A position as the params give it: {"line": .., "character": ..}.
inline Position position_of(const json& j) { return {uint_of(j, "line"), uint_of(j, "character")}; }

inline json to_json(Position p) { return {{"line", p.line}, {"character", p.character}}; }

}  // namespace lsp
}  // namespace mml2voz

#endif
