/*
 * Looks up a terminal type through the terminfo library and copies what it finds into a plain
 * struct, so callers need no library state afterwards. The library works on one process-wide
 * current entry (cur_term), so load makes the new entry current, reads each capability by name,
 * then frees it and puts the earlier one back. Parameters are filled in later, by with, on the
 * copied strings.
 */
#include "pc/linux/terminal/terminfo.h"

#include <cstdint>
#include <cstring>

// term.h names every capability as a macro; it stays in this file.
#include <term.h>

#include "pc/linux/terminal/shown_setting.h"

namespace zok {

namespace {

std::string without_padding(const char* cap) {
  std::string out;
  // (char*)-1: the name is not a string capability.
  if (cap == nullptr || reinterpret_cast<std::intptr_t>(cap) == -1) return out;
  for (const char* p = cap; *p; ++p) {
    // A complete mark is skipped, so "\x1b[H$<50>" gives "\x1b[H"; a "$<" that no '>' follows is
    // kept as text.
    const char* close = p[0] == '$' && p[1] == '<' ? std::strchr(p, '>') : nullptr;
    if (close) {
      p = close;
      continue;
    }
    out += *p;
  }
  return out;
}

std::string string_of(const char* name) { return without_padding(tigetstr(name)); }

}  // namespace

std::optional<Terminfo> Terminfo::load(const char* term, std::string& error) {
  if (term == nullptr || *term == '\0') {
    error = "TERM is not set";
    return std::nullopt;
  }
  // Whatever entry was current before is current again afterwards.
  TERMINAL* const before = cur_term;
  int status = 0;
  // With a status pointer given, setupterm returns an error; with null it would print a message
  // and end the program.
  if (setupterm(term, -1, &status) != 0) {
    set_curterm(before);
    error = "the terminal type \"" + shown_setting(term) + "\" is not known";
    return std::nullopt;
  }
  Terminfo t;
  struct Named {
    std::string Terminfo::*field;
    const char* name;
  };
  static constexpr Named strings[] = {
      {&Terminfo::cup, "cup"},     {&Terminfo::home, "home"},     {&Terminfo::hpa, "hpa"},
      {&Terminfo::vpa, "vpa"},     {&Terminfo::cuf, "cuf"},       {&Terminfo::cuf1, "cuf1"},
      {&Terminfo::cub, "cub"},     {&Terminfo::cub1, "cub1"},     {&Terminfo::cud, "cud"},
      {&Terminfo::cud1, "cud1"},   {&Terminfo::cuu, "cuu"},       {&Terminfo::cuu1, "cuu1"},
      {&Terminfo::cr, "cr"},       {&Terminfo::clear, "clear"},   {&Terminfo::el, "el"},
      {&Terminfo::ech, "ech"},     {&Terminfo::rep, "rep"},       {&Terminfo::sgr0, "sgr0"},
      {&Terminfo::bold, "bold"},   {&Terminfo::blink, "blink"},   {&Terminfo::rev, "rev"},
      {&Terminfo::setaf, "setaf"}, {&Terminfo::setab, "setab"},   {&Terminfo::smacs, "smacs"},
      {&Terminfo::rmacs, "rmacs"}, {&Terminfo::enacs, "enacs"},   {&Terminfo::acsc, "acsc"},
      {&Terminfo::smcup, "smcup"}, {&Terminfo::rmcup, "rmcup"},   {&Terminfo::civis, "civis"},
      {&Terminfo::cnorm, "cnorm"}, {&Terminfo::ask_cursor, "u7"}, {&Terminfo::cursor_answer, "u6"},
      {&Terminfo::tsl, "tsl"},     {&Terminfo::fsl, "fsl"},       {&Terminfo::dsl, "dsl"},
  };
  // These copies must be made before del_curterm frees the entry that tigetstr points into.
  for (const Named& s : strings) t.*s.field = string_of(s.name);
  // tigetflag gives -1 for a name that is not a flag, so only a positive result counts as set.
  t.am = tigetflag("am") > 0;
  t.xenl = tigetflag("xenl") > 0;
  t.bce = tigetflag("bce") > 0;
  t.xt = tigetflag("XT") > 0;
  t.colors = tigetnum("colors");
  t.pairs = tigetnum("pairs");
  t.height = tigetnum("lines");
  t.width = tigetnum("cols");
  // If both pointers were equal, freeing would leave the entry restored below dangling.
  if (cur_term != before) del_curterm(cur_term);
  set_curterm(before);
  return t;
}

std::string Terminfo::with(const std::string& cap, int p1, int p2) {
  if (cap.empty()) return {};
  // The result lies in a buffer that tiparm reuses, so it is copied out at once; a null result
  // becomes an empty string.
  const char* out = tiparm(cap.c_str(), p1, p2);
  return out ? out : std::string();
}

}  // namespace zok
