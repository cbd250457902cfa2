/*
 * Parses the nested key and value text that Steam writes and picks the library folders out of it.
 * Tokens cuts the text into tokens, and Parser, which holds one token ahead, builds the tree by
 * calling itself for each section. Parsing is all or nothing: one error at any depth discards the
 * whole tree, and SteamLibraryFolders then returns an empty list. Limits on entries and depth
 * bound the work done on a hostile or damaged file.
 */
#include "wine/frontends/KeyValues.h"

#include <algorithm>

#include "text/AsciiCase.h"

namespace Wine::Frontends {
namespace {

// Error stands for a quote or bracket that is never closed. The parser accepts it at no point, so
// it fails the whole text.
enum class TokenKind { String, Open, Close, Condition, End, Error };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;
};

// Holds a view, not a copy, so the text must outlive it. Once at the end, Next keeps returning
// End.
class Tokens {
 public:
  explicit Tokens(std::string_view text) : text_(text) {}

  Token Next() {
    SkipSpaceAndComments();
    if (at_ >= text_.size()) return {TokenKind::End, {}};
    const char c = text_[at_];
    if (c == '{') {
      ++at_;
      return {TokenKind::Open, {}};
    }
    if (c == '}') {
      ++at_;
      return {TokenKind::Close, {}};
    }
    if (c == '"') return Quoted();
    if (c == '[') return Condition();
    return Bare();
  }

 private:
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

  void SkipSpaceAndComments() {
    for (;;) {
      while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
      // at_ is never past the end of the text, so substr cannot throw; at the end it gives an
      // empty view. The loop goes round again because a comment may be followed by more space or
      // another comment.
      if (text_.substr(at_, 2) != "//") return;
      const std::size_t end = text_.find('\n', at_);
      at_ = end == std::string_view::npos ? text_.size() : end + 1;
    }
  }

  // Steam writes \\ and \" (Windows paths hold backslashes), and \n and \t; any other backslash
  // is kept as it stands.
  Token Quoted() {
    std::string value;
    for (++at_; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      if (c == '"') {
        ++at_;
        return {TokenKind::String, std::move(value)};
      }
      // "D:\\Games" in the file becomes D:\Games. Skipping the second character matters: in \" the
      // quote would otherwise end the string.
      if (c == '\\' && at_ + 1 < text_.size()) {
        const char next = text_[at_ + 1];
        if (next == '\\' || next == '"') {
          value += next;
          ++at_;
          continue;
        }
        if (next == 'n' || next == 't') {
          value += next == 'n' ? '\n' : '\t';
          ++at_;
          continue;
        }
      }
      value += c;
    }
    return {TokenKind::Error, {}};
  }

  // Takes everything from '[' to the next ']', both included, as one token. Parser steps over it
  // without evaluating it.
  Token Condition() {
    const std::size_t end = text_.find(']', at_);
    if (end == std::string_view::npos) return {TokenKind::Error, {}};
    Token token{TokenKind::Condition, std::string(text_.substr(at_, end + 1 - at_))};
    at_ = end + 1;
    return token;
  }

  // Next calls this only on a character that is no space, brace or quote, so at least one
  // character is consumed and the parser cannot stall. A '[' or "//" inside the word stays part of
  // it.
  Token Bare() {
    const std::size_t start = at_;
    while (at_ < text_.size() && !IsSpace(text_[at_]) && text_[at_] != '{' && text_[at_] != '}' && text_[at_] != '"') {
      ++at_;
    }
    return {TokenKind::String, std::string(text_.substr(start, at_ - start))};
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

class Parser {
 public:
  // Reads the first token at once, so that current_ is the next unused token whenever Entries
  // looks at it.
  explicit Parser(std::string_view text) : tokens_(text) { Advance(); }

  // Entries up to the end of the text (depth 0) or the '}' of the section.
  bool Entries(std::vector<KeyValue>& into, std::size_t depth) {
    for (;;) {
      if (current_.kind == TokenKind::End) return depth == 0;
      if (current_.kind == TokenKind::Close) {
        if (depth == 0) return false;
        Advance();
        return true;
      }
      if (current_.kind != TokenKind::String) return false;
      // entries_ counts across all sections, not for each one, so the limit holds for the tree as
      // a whole.
      if (++entries_ > MaxKeyValueEntries) return false;
      KeyValue entry;
      entry.key = std::move(current_.text);
      Advance();
      // A condition may stand between a key and its value or section, or after the value or
      // closing brace, which is handled below.
      if (current_.kind == TokenKind::Condition) Advance();
      if (current_.kind == TokenKind::String) {
        entry.value = std::move(current_.text);
        Advance();
      } else if (current_.kind == TokenKind::Open) {
        // Checked before the recursive call, so nesting in the text cannot use up the stack.
        if (depth + 1 >= MaxKeyValueDepth) return false;
        entry.section = true;
        Advance();
        if (!Entries(entry.children, depth + 1)) return false;
      } else {
        return false;
      }
      if (current_.kind == TokenKind::Condition) Advance();
      into.push_back(std::move(entry));
    }
  }

 private:
  void Advance() { current_ = tokens_.Next(); }

  Tokens tokens_;
  Token current_;
  std::size_t entries_ = 0;
};

// Steam's keys are ASCII, compared ignoring the case of ASCII letters alone: the C library's
// tolower follows the locale, which the window's toolkit sets from the environment, and in a
// Turkish one 'I' is not the capital of 'i'.
bool SameKey(std::string_view a, std::string_view b) { return Text::EqualIgnoringAsciiCase(a, b); }

bool IsNumber(std::string_view key) {
  return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<std::vector<KeyValue>> ParseKeyValues(std::string_view text) {
  Parser parser(text);
  std::vector<KeyValue> entries;
  if (!parser.Entries(entries, 0)) return std::nullopt;
  return entries;
}

std::vector<std::string> SteamLibraryFolders(std::string_view libraryFoldersVdf) {
  std::vector<std::string> folders;
  const auto entries = ParseKeyValues(libraryFoldersVdf);
  if (!entries) return folders;
  for (const KeyValue& root : *entries) {
    if (!root.section || !SameKey(root.key, "libraryfolders")) continue;
    for (const KeyValue& library : root.children) {
      // Library entries are keyed 0, 1, 2 and so on; keys that are not all digits hold something
      // else and are skipped.
      if (!IsNumber(library.key)) continue;
      std::string path;
      // Two forms are understood: "1" "/games", with the path as the value, and "1" { "path"
      // "/games" }. If a section has several path fields, the last one counts.
      if (!library.section) {
        path = library.value;
      } else {
        for (const KeyValue& field : library.children) {
          if (!field.section && SameKey(field.key, "path")) path = field.value;
        }
      }
      if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) continue;
      // Tested before adding, so the list never exceeds the limit. Repeated folders are kept and
      // count towards it; SteamLibraries drops them later.
      if (folders.size() == MaxSteamLibraries) return folders;
      folders.push_back(std::move(path));
    }
  }
  return folders;
}

}  // namespace Wine::Frontends
