// zrrc: compiles a resource script into a 32-bit .res file.
//   zrrc in.rc -o out.res [-I dir]... [-d out.d]
// -d writes the files the script read as a make dependency file, so that the build recompiles
// the script when an included header or a bitmap changes.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "compiler.h"
#include "lexer.h"

int main(int argc, char** argv) {
    std::string in, out, depfile;
    std::vector<std::string> dirs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-o" && i + 1 < argc) out = argv[++i];
        else if (a == "-I" && i + 1 < argc) dirs.push_back(argv[++i]);
        else if (a == "-d" && i + 1 < argc) depfile = argv[++i];
        else if (a.rfind("-I", 0) == 0 && a.size() > 2) dirs.push_back(a.substr(2));
        else if (!a.empty() && a[0] != '-' && in.empty()) in = a;
        else {
            std::cerr << "zrrc: unexpected argument \"" << a << "\"\n";
            return 2;
        }
    }
    if (in.empty() || out.empty()) {
        std::cerr << "usage: zrrc in.rc -o out.res [-I dir]... [-d out.d]\n";
        return 2;
    }
    try {
        std::vector<std::string> inputs;
        const std::vector<uint8_t> res = zrrc::CompileScript(in, dirs, &inputs);
        std::ofstream f(out, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(res.data()), std::streamsize(res.size()));
        if (!f) {
            std::cerr << "zrrc: cannot write " << out << "\n";
            std::remove(out.c_str());
            return 1;
        }
        if (!depfile.empty()) {
            std::ofstream d(depfile, std::ios::trunc);
            d << out << ":";
            for (const std::string& f : inputs) {
                std::string escaped;
                for (char c : f) escaped += c == ' ' ? std::string("\\ ") : std::string(1, c);
                d << " \\\n  " << escaped;
            }
            d << "\n";
        }
    } catch (const zrrc::ScriptError& e) {
        std::cerr << e.what() << "\n";
        std::remove(out.c_str());
        return 1;
    }
    return 0;
}
