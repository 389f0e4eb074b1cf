// An INI file's text read independently of the platform's profile functions: the lines of a
// section, in file order, without their line ends.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zr::test {

inline std::vector<std::string> IniLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The lines after "[name]" up to the next section; nothing when the section is missing.
inline std::optional<std::vector<std::string>> IniSection(const std::string& text, const std::string& name) {
    std::vector<std::string> lines = IniLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != "[" + name + "]") continue;
        std::vector<std::string> body;
        for (size_t k = i + 1; k < lines.size() && (lines[k].empty() || lines[k][0] != '['); ++k)
            if (!lines[k].empty()) body.push_back(lines[k]);
        return body;
    }
    return std::nullopt;
}

}  // namespace zr::test
