// Tokens of a resource script after the simple preprocessing the scripts use: #define of
// values, #include of id headers, #ifdef/#ifndef/#else/#endif and comments.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zrrc {

// A script error: reported as file:line: message.
struct ScriptError : std::runtime_error {
    ScriptError(const std::string& file, int line, const std::string& msg)
        : std::runtime_error(file + ":" + std::to_string(line) + ": error: " + msg) {}
};

enum class Tok { End, Ident, Number, String, Punct };

struct Token {
    Tok kind = Tok::End;
    std::string text;      // identifier, punctuation, or the string's source bytes after escapes
    std::u16string wide;   // string value as UTF-16
    bool wideString = false;  // L"..."
    unsigned long long value = 0;
    bool longNumber = false;  // 1L
    std::string file;
    int line = 0;
};

class Lexer {
public:
    Lexer(const std::string& path, std::vector<std::string> includeDirs);
    Token Next();   // with macros expanded
    Token Peek();
    [[noreturn]] void Fail(const Token& at, const std::string& msg) const;
    const std::string& FileOf(const Token& t) const { return t.file; }
    std::string DirOfMain() const { return mainDir_; }
    // Every file read so far (the script, its includes, files named by resources).
    const std::vector<std::string>& Files() const { return files_; }
    void AddFile(const std::string& path) { files_.push_back(path); }

private:
    struct Source {
        std::string path, dir, text;
        size_t pos = 0;
        int line = 1;
        bool lineStart = true;
        bool isDefine = false;  // the value of a #define being read: ends on its own
    };
    Token Raw();
    void Directive(Source& s);
    void Open(const std::string& path, const Token* from);
    bool Active() const;
    Token ReadString(Source& s, bool wide);

    std::vector<std::unique_ptr<Source>> stack_;
    std::vector<std::string> includeDirs_;
    std::map<std::string, std::vector<Token>> defines_;
    std::vector<Token> pending_;  // expanded tokens waiting to be read (reversed)
    std::vector<std::pair<bool, bool>> conditions_;  // (active, seen else)
    std::string mainDir_;
    std::vector<std::string> files_;
    bool havePeek_ = false;
    Token peek_;
};

}  // namespace zrrc
