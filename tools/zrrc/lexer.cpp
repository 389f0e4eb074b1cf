// Preprocessing and tokens of resource scripts.
#include "lexer.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace zrrc {

namespace {

// Turns script text into tokens through a stack of open sources, the innermost include on top. Raw
// reads the top source, drops comments and switched-off lines, and hands a # that starts a line to
// Directive, which updates the condition list and the macro table or pushes another source. Next
// sits above Raw and replaces identifiers found in the macro table; Peek holds back one token of
// Next. Macro values are stored unexpanded and looked up only when read, so a value may name a
// macro defined later. Errors are thrown as ScriptError with a file and line.
bool FileExists(const std::string& p) {
    struct stat st{};
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "rc/app.rc" gives "rc" and a bare "app.rc" gives ".". A file in the root gives an empty string,
// which still works because callers append "/" and the name.
std::string DirOf(const std::string& p) {
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

// UTF-8 when the bytes are valid UTF-8, else Latin-1 (the scripts are ASCII as a rule).
std::u16string Decode(const std::string& bytes) {
    std::u16string out;
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char c = bytes[i];
        // n is the number of continuation bytes the lead byte announces, -1 for a byte that cannot
        // lead. C3 A9 has n = 1 and cp = (3 << 6) | 0x29 = 0xE9.
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        bool ok = n >= 0 && i + n < bytes.size() + (n == 0 ? 1 : 0);
        uint32_t cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; ok && k <= n; ++k) {
            if (i + k >= bytes.size() || (static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        }
        // The fallback is per byte, not per string: a lone E9 announces two more bytes, fails and
        // becomes U+00E9, while valid sequences around it are still read as UTF-8.
        if (!ok) {
            out.push_back(char16_t(c));
            ++i;
            continue;
        }
        // Split into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits give D83D and whose
        // low ten bits give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += size_t(n) + 1;
    }
    return out;
}

// The cast matters: isalpha is undefined for the negative values that bytes above 0x7F have where
// char is signed.
bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

// Opens the script at once, so an unreadable script throws from the constructor; tokens are read
// only as they are asked for.
Lexer::Lexer(const std::string& path, std::vector<std::string> includeDirs) : includeDirs_(std::move(includeDirs)) {
    mainDir_ = DirOf(path);
    Open(path, nullptr);
}

void Lexer::Fail(const Token& at, const std::string& msg) const { throw ScriptError(at.file, at.line, msg); }

void Lexer::Open(const std::string& path, const Token* from) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (from) Fail(*from, "cannot open include file \"" + path + "\"");
        throw ScriptError(path, 0, "cannot open script");
    }
    // Stops a header that includes itself. The check comes before the push, so 32 open sources
    // still admit one more and 33 do not. `from` is null only for the main script, which is opened
    // on an empty stack and cannot get here.
    if (stack_.size() > 32) Fail(*from, "includes nested too deeply");
    std::ostringstream all;
    all << in.rdbuf();
    files_.push_back(path);
    auto s = std::make_unique<Source>();
    s->path = path;
    s->dir = DirOf(path);
    s->text = all.str();
    stack_.push_back(std::move(s));
}

// Each enclosing condition must hold, so flipping an inner #else cannot switch on text inside a
// skipped outer block.
bool Lexer::Active() const {
    for (const auto& c : conditions_)
        if (!c.first) return false;
    return true;
}

// Stops on the newline without consuming it, so that Raw counts the line and sets lineStart again.
// Sources are held by pointer, so `s` stays valid when an include or a macro value grows the
// stack.
void Lexer::Directive(Source& s) {
    // The directive runs to the end of the line (backslash continuations joined).
    std::string line;
    while (s.pos < s.text.size() && s.text[s.pos] != '\n') {
        if (s.text[s.pos] == '\\' && s.pos + 1 < s.text.size() && s.text[s.pos + 1] == '\n') {
            s.pos += 2;
            ++s.line;
            continue;
        }
        line += s.text[s.pos++];
    }
    if (const size_t c = line.find("//"); c != std::string::npos) line.resize(c);
    Token here;
    here.file = s.path;
    here.line = s.line;
    std::istringstream in(line.substr(1));
    std::string word;
    in >> word;
    std::string rest;
    std::getline(in, rest);
    // Trimming \r as well keeps it out of macro names in scripts with CRLF line ends.
    const size_t b = rest.find_first_not_of(" \t\r");
    rest = b == std::string::npos ? "" : rest.substr(b, rest.find_last_not_of(" \t\r") - b + 1);
    if (word == "ifdef" || word == "ifndef") {
        const bool defined = defines_.count(rest) != 0;
        // Pushed even inside a skipped block, so that the matching #endif pops its own entry and
        // not the outer one.
        conditions_.push_back({word == "ifdef" ? defined : !defined, false});
    } else if (word == "else") {
        if (conditions_.empty() || conditions_.back().second) Fail(here, "#else without #if");
        conditions_.back() = {!conditions_.back().first, true};
    } else if (word == "endif") {
        if (conditions_.empty()) Fail(here, "#endif without #if");
        conditions_.pop_back();
    } else if (word == "if" || word == "elif") {
        Fail(here, "#" + word + " is not supported; use #ifdef");
    } else if (!Active()) {
        // Placed after the conditional directives, which must keep the nesting right in skipped
        // text, and before those that define, include or report errors.
        return;
    } else if (word == "define") {
        size_t i = 0;
        while (i < rest.size() && IdentChar(rest[i])) ++i;
        const std::string name = rest.substr(0, i);
        if (name.empty() || !IdentStart(name[0])) Fail(here, "bad #define");
        if (i < rest.size() && rest[i] == '(') return;  // function-like macros mean nothing to ids
        // Tokenise the value with a sub-lexer over the same rules.
        auto sub = std::make_unique<Source>();
        sub->path = s.path;
        sub->line = s.line;
        sub->text = rest.substr(i);
        // A # within the value is then plain punctuation, not the start of a directive.
        sub->lineStart = false;
        sub->isDefine = true;
        stack_.push_back(std::move(sub));
        const size_t depth = stack_.size();
        std::vector<Token> value;
        for (;;) {
            Source& top = *stack_.back();
            // Raw never pops a source marked isDefine, so reading cannot run on into the script
            // below; this function pops it after the loop.
            if (stack_.size() != depth || top.pos >= top.text.size()) break;
            Token t = Raw();
            if (t.kind == Tok::End) break;
            value.push_back(t);
        }
        if (stack_.size() == depth) stack_.pop_back();
        // A repeated #define replaces the earlier value. With no value the list is empty: #ifdef
        // still sees the name, and Next drops it from the token stream.
        defines_[name] = value;
    } else if (word == "undef") {
        defines_.erase(rest);
    } else if (word == "include") {
        if (rest.size() < 2) Fail(here, "bad #include");
        const bool angled = rest[0] == '<';
        const std::string name = rest.substr(1, rest.find(angled ? '>' : '"', 1) - 1);
        std::vector<std::string> dirs;
        // The quoted form looks beside the including file first, then in the include directories
        // in their given order; the angled form uses only the latter.
        if (!angled) dirs.push_back(s.dir);
        dirs.insert(dirs.end(), includeDirs_.begin(), includeDirs_.end());
        for (const std::string& d : dirs)
            if (FileExists(d + "/" + name)) return Open(d + "/" + name, &here);
        // The Windows headers are built in; a system header that is not found is not needed.
        if (angled) return;
        Fail(here, "cannot find include file \"" + name + "\"");
    } else if (word == "pragma" || word == "error" || word == "line" || word.empty()) {
        if (word == "error") Fail(here, "#error " + rest);
    } else {
        Fail(here, "unknown directive #" + word);
    }
}

// Expects s.pos on the opening quote. Escapes are resolved into `raw` first; a second pass then
// builds both the byte text and the UTF-16 value.
Token Lexer::ReadString(Source& s, bool wide) {
    Token t;
    t.kind = Tok::String;
    t.wideString = wide;
    t.file = s.path;
    t.line = s.line;
    ++s.pos;  // opening quote
    std::string raw;
    for (;;) {
        if (s.pos >= s.text.size() || s.text[s.pos] == '\n') Fail(t, "unterminated string");
        char c = s.text[s.pos++];
        if (c == '"') {
            if (s.pos < s.text.size() && s.text[s.pos] == '"') {  // "" stands for one quote
                raw += '"';
                ++s.pos;
                continue;
            }
            break;
        }
        if (c != '\\') {
            raw += c;
            continue;
        }
        if (s.pos >= s.text.size()) Fail(t, "unterminated string");
        c = s.text[s.pos++];
        switch (c) {
            case 'n': raw += '\n'; break;
            case 't': raw += '\t'; break;
            case 'r': raw += '\r'; break;
            case 'a': raw += '\a'; break;
            case 'b': raw += '\b'; break;
            case 'f': raw += '\f'; break;
            case 'v': raw += '\v'; break;
            case '\\': raw += '\\'; break;
            case '"': raw += '"'; break;
            case '\'': raw += '\''; break;
            case 'x': case 'X': {
                unsigned v = 0;
                int n = 0;
                // Up to four hex digits count in an L string and two in a plain one, so "\x414" is
                // "A4" in the plain form and one code unit in the wide form.
                while (n < (wide ? 4 : 2) && s.pos < s.text.size() && std::isxdigit(static_cast<unsigned char>(s.text[s.pos]))) {
                    const char h = s.text[s.pos++];
                    v = v * 16 + unsigned(std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
                    ++n;
                }
                if (n == 0) Fail(t, "\\x without hex digits");
                // Mark code units beyond one byte so that the wide value keeps them whole.
                if (v > 0xFF) {
                    // Byte 01 announces a code unit held in the next two bytes, high byte first:
                    // L"\x20AC" is stored as 01 20 AC.
                    raw += '\x01';
                    raw += char(v >> 8);
                    raw += char(v & 0xFF);
                } else if (v == 0x01) {
                    // The value 1 equals the marker byte itself, so it is written in the marked
                    // form 01 00 01.
                    raw += "\x01";
                    raw += '\0';
                    raw += '\x01';
                } else {
                    raw += char(v);
                }
                break;
            }
            default:
                if (c >= '0' && c <= '7') {
                    unsigned v = unsigned(c - '0');
                    // At most three octal digits, the first already in v: \101 gives 65, the
                    // letter A.
                    for (int n = 1; n < 3 && s.pos < s.text.size() && s.text[s.pos] >= '0' && s.text[s.pos] <= '7'; ++n)
                        v = v * 8 + unsigned(s.text[s.pos++] - '0');
                    raw += char(v & 0xFF);
                } else {
                    // An unknown escape keeps its backslash, so \i stays two characters.
                    raw += '\\';
                    raw += c;
                }
        }
    }
    // Split out the marked wide code units, decode the rest.
    std::string bytes;
    std::u16string value;
    std::string run;
    for (size_t i = 0; i < raw.size(); ++i) {
        // The pending run is decoded before the code unit is added, which keeps the order and
        // keeps the marked bytes out of the UTF-8 decoding. The byte text gets only the low byte:
        // 20 AC adds AC.
        if (raw[i] == '\x01' && i + 2 < raw.size()) {
            value += Decode(run);
            run.clear();
            const char16_t u = char16_t((static_cast<unsigned char>(raw[i + 1]) << 8) | static_cast<unsigned char>(raw[i + 2]));
            value.push_back(u);
            bytes += char(u & 0xFF);
            i += 2;
            continue;
        }
        run += raw[i];
        bytes += raw[i];
    }
    value += Decode(run);
    t.text = bytes;
    t.wide = value;
    return t;
}

Token Lexer::Raw() {
    while (!stack_.empty()) {
        Source& s = *stack_.back();
        if (s.pos >= s.text.size()) {
            // The main script stays on the stack at its end, so the End token can still name its
            // file and last line. A finished include is popped and reading resumes behind its
            // #include.
            if (stack_.size() == 1 || s.isDefine) break;
            stack_.pop_back();
            continue;
        }
        const char c = s.text[s.pos];
        if (c == '\n') {
            ++s.line;
            ++s.pos;
            s.lineStart = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++s.pos;
            continue;
        }
        if (c == '/' && s.pos + 1 < s.text.size() && s.text[s.pos + 1] == '/') {
            while (s.pos < s.text.size() && s.text[s.pos] != '\n') ++s.pos;
            continue;
        }
        if (c == '/' && s.pos + 1 < s.text.size() && s.text[s.pos + 1] == '*') {
            const int startLine = s.line;
            s.pos += 2;
            // Newlines inside the comment are counted, or later tokens would report too small a
            // line number.
            while (s.pos + 1 < s.text.size() && !(s.text[s.pos] == '*' && s.text[s.pos + 1] == '/')) {
                if (s.text[s.pos] == '\n') ++s.line;
                ++s.pos;
            }
            if (s.pos + 1 >= s.text.size()) throw ScriptError(s.path, startLine, "unterminated comment");
            s.pos += 2;
            continue;
        }
        // Tested before Active, since skipped text must still show its #else and #endif.
        if (c == '#' && s.lineStart) {
            Directive(s);
            continue;
        }
        s.lineStart = false;
        if (!Active()) {
            while (s.pos < s.text.size() && s.text[s.pos] != '\n') ++s.pos;
            continue;
        }
        Token t;
        t.file = s.path;
        t.line = s.line;
        // Must come before the identifier test, which would take the L as a name of its own.
        if ((c == 'L' || c == 'l') && s.pos + 1 < s.text.size() && s.text[s.pos + 1] == '"') {
            ++s.pos;
            return ReadString(s, true);
        }
        if (c == '"') return ReadString(s, false);
        if (IdentStart(c)) {
            // Dots belong to the identifier, so an unquoted file name such as app.ico is one
            // token.
            t.kind = Tok::Ident;
            while (s.pos < s.text.size() && (IdentChar(s.text[s.pos]) || s.text[s.pos] == '.')) t.text += s.text[s.pos++];
            return t;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            t.kind = Tok::Number;
            size_t end = s.pos;
            while (end < s.text.size() && IdentChar(s.text[end])) ++end;
            std::string lit = s.text.substr(s.pos, end - s.pos);
            s.pos = end;
            t.text = lit;
            // Suffixes are cut only from the digits to be converted; the token text keeps them,
            // and an L is remembered in longNumber.
            while (!lit.empty() && (lit.back() == 'L' || lit.back() == 'l' || lit.back() == 'U' || lit.back() == 'u')) {
                if (lit.back() == 'L' || lit.back() == 'l') t.longNumber = true;
                lit.pop_back();
            }
            int base = 10;
            size_t from = 0;
            // 0x10 is 16 and 010 is 8. A single 0 stays decimal, and 08 fails because 8 is no
            // octal digit.
            if (lit.size() > 2 && lit[0] == '0' && (lit[1] == 'x' || lit[1] == 'X')) base = 16, from = 2;
            else if (lit.size() > 1 && lit[0] == '0') base = 8, from = 1;
            unsigned long long v = 0;
            for (size_t i = from; i < lit.size(); ++i) {
                const char h = char(std::tolower(static_cast<unsigned char>(lit[i])));
                const int d = std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10 : 99;
                if (d >= base) Fail(t, "bad number \"" + t.text + "\"");
                v = v * unsigned(base) + unsigned(d);
                // Checked after each digit, so the 64-bit accumulator cannot wrap however long the
                // literal is.
                if (v > 0xFFFFFFFFull) Fail(t, "number \"" + t.text + "\" does not fit 32 bits");
            }
            t.value = v;
            return t;
        }
        t.kind = Tok::Punct;
        t.text = std::string(1, c);
        ++s.pos;
        return t;
    }
    Token end;
    end.kind = Tok::End;
    if (!stack_.empty()) {
        end.file = stack_.back()->path;
        end.line = stack_.back()->line;
    }
    // Checked only at the end of the main script; the end of a macro value comes through here too,
    // with more than one source on the stack.
    if (!conditions_.empty() && stack_.size() == 1) Fail(end, "#ifdef without #endif");
    return end;
}

// Expanded tokens go back through the same loop, so macros within macros resolve. An identifier
// without a definition is returned as it is.
Token Lexer::Next() {
    if (havePeek_) {
        havePeek_ = false;
        return peek_;
    }
    for (int guard = 0;; ++guard) {
        Token t;
        if (!pending_.empty()) {
            t = pending_.back();
            pending_.pop_back();
        } else {
            t = Raw();
        }
        if (t.kind != Tok::Ident) return t;
        auto it = defines_.find(t.text);
        if (it == defines_.end()) return t;
        // The count covers one call and stops a macro that names itself, directly or through
        // others.
        if (guard > 1000) Fail(t, "macro \"" + t.text + "\" expands without end");
        // Pushed last to first because pending_ is read from its back: for the value 1 | 2 the
        // next token is 1.
        for (auto v = it->second.rbegin(); v != it->second.rend(); ++v) {
            Token copy = *v;
            // Errors then point to where the macro is used, not to its #define.
            copy.file = t.file;
            copy.line = t.line;
            pending_.push_back(copy);
        }
    }
}

// Directives met on the way to the peeked token have already taken effect when this returns.
Token Lexer::Peek() {
    if (!havePeek_) {
        peek_ = Next();
        havePeek_ = true;
    }
    return peek_;
}

}  // namespace zrrc
