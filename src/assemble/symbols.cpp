/*
 * Turns labels into lines of decimal address and name, and reads such lines back. read_symbols()
 * adds each good line to `names` as it goes and stops at the first bad one, so after an error the
 * labels before it stay there. put_symbol() checks nothing: only a name that is_name() accepts can
 * be read back.
 */
#include "assemble/symbols.h"

#include <charconv>
#include <unordered_map>

namespace irga5::assemble {
namespace {

bool is_name(std::string_view s) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (s.empty() || !letter(s[0])) return false;
  for (char c : s)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

}  // namespace

void put_symbol(std::string& out, std::int64_t address, std::string_view name) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, address).ptr);
  out += ' ';
  out += name;
  out += '\n';
}

SymbolError read_symbols(std::string_view text, SymbolNames& names) {
  std::unordered_map<std::string, std::int64_t> seen;
  std::size_t number = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = text.find('\n', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(i, end - i);
    // One past the line end; for a last line without "\n" this passes text.size() and ends the
    // loop.
    i = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty() || line.front() == ';') continue;
    const std::size_t blank = line.find_first_of(" \t");
    if (blank == std::string_view::npos) return {number, "нужна строка АДРЕС ИМЯ"};
    const std::string_view address = line.substr(0, blank);
    std::string_view name = line.substr(blank);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    std::int64_t value = 0;
    const auto [p, ec] = std::from_chars(address.data(), address.data() + address.size(), value);
    // The number must fill the whole word: "12x" leaves p short, "+5" does not parse, and a value
    // too large for 64 bits sets ec.
    if (ec != std::errc() || p != address.data() + address.size() || value < 0)
      return {number, "адрес - неотрицательное десятичное число"};
    if (!is_name(name))
      return {number, "имя метки - буква или _, затем буквы, цифры и _"};
    const auto [it, fresh] = seen.try_emplace(std::string(name), value);
    if (!fresh) {
      // The same pair again is skipped, so it is kept once. One address may still have several
      // names, in file order.
      if (it->second == value) continue;
      return {number, "метка " + std::string(name) + " уже названа для адреса " + std::to_string(it->second)};
    }
    names[value].emplace_back(name);
  }
  return {};
}

}  // namespace irga5::assemble
