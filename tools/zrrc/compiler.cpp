// Resource script statements: STRINGTABLE, DIALOG/DIALOGEX, BITMAP, ICON, VERSIONINFO, RCDATA
// and user types, LANGUAGE. Dialogs are written as DLGTEMPLATEEX, the form the dialog manager
// reads.
#include "compiler.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <sys/stat.h>

#include "lexer.h"
#include "symbols.h"

namespace zrrc {

namespace {

using Bytes = std::vector<uint8_t>;

// Memory flag bits of a resource header. Options sets and clears them in the order the keywords
// appear, so with two opposite keywords the later one wins.
constexpr uint16_t kMoveable = 0x0010, kPure = 0x0020, kPreload = 0x0040, kDiscardable = 0x1000;
// kWsCaption already holds the kWsBorder bit (0x00C00000 = 0x00800000 | 0x00400000), so a caption
// brings a border with it.
constexpr uint32_t kWsChild = 0x40000000, kWsVisible = 0x10000000, kWsTabstop = 0x00010000,
                   kWsGroup = 0x00020000, kWsBorder = 0x00800000, kWsCaption = 0x00C00000,
                   kDsSetFont = 0x40, kDefaultDialogStyle = 0x80880000;  // WS_POPUP|WS_BORDER|WS_SYSMENU
// Ordinals of the predefined window classes. PutId writes one as 0xFFFF and the number, where
// another class needs its name spelled out.
enum : uint16_t { kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kListBox = 0x83, kScrollBar = 0x84, kComboBox = 0x85 };

// Appends the low 16 bits, low byte first, whatever the host byte order: 0x1234 becomes 34 12.
// Higher bits are dropped, so a caller that must reject large values checks the range beforehand.
void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Low word first, so the four bytes are little-endian as well.
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// Alignment counts from the start of the buffer. A block built in its own buffer keeps its inner
// alignment only if it is later copied to a multiple of 4.
void Pad4(Bytes& b) {
    while (b.size() % 4) b.push_back(0);
}
// Writes UTF-16 units and one terminating zero. Callers that need counted or unterminated text
// loop over Put16 instead.
void PutText(Bytes& b, const std::u16string& s) {
    for (char16_t c : s) Put16(b, c);
    Put16(b, 0);
}
// Overwrites two bytes already in the buffer, so at + 1 must be below b.size(). Serialize uses it
// to fill in a length known only at the end.
void Set16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// Only a to z change case, independent of the locale.
std::u16string Upper(const std::string& s) {
    std::u16string out;
    for (char c : s) out.push_back(char16_t(c >= 'a' && c <= 'z' ? c - 32 : c));
    return out;
}

// A type or name: ordinal or upper-case string.
struct Id {
    // Selects the member that counts: number when true, text when false. PutId ignores the other
    // one.
    bool ordinal = true;
    uint16_t number = 0;
    std::u16string text;
};

// The leading 0xFFFF is how a reader tells an ordinal from text. Ordinal 5 gives FF FF 05 00,
// while a name is plain zero-terminated UTF-16.
void PutId(Bytes& b, const Id& id) {
    if (id.ordinal) {
        Put16(b, 0xFFFF);
        Put16(b, id.number);
    } else {
        PutText(b, id.text);
    }
}

// One finished entry of the output. The statement handlers fill it and move it into resources_,
// and Write later turns it into a header and padded data.
struct Resource {
    Id type, name;
    uint16_t flags = kMoveable | kPure;
    // 0x0409 is primary language 9 with sublanguage 1: (1 << 10) | 9. Statement replaces it with
    // the current script language.
    uint16_t language = 0x0409;
    Bytes data;
};

// The value of an expression and whether a 32-bit number (1L) took part.
struct Value {
    uint32_t v = 0;
    // Decides the width in raw data and version values: four bytes when set, two otherwise. One
    // long operand makes the whole expression long, so 1 + 1L takes four bytes.
    bool isLong = false;
};

// Recursive-descent compiler over the lexer's tokens. Statement picks a handler by keyword, the
// handler builds the resource bytes and appends to resources_, and Run writes the list out.
// Strings take a detour through strings_, because one resource may collect entries from several
// tables. Errors go through Fail, which does not return, so handlers need no error paths.
class Compiler {
public:
    Compiler(const std::string& path, const std::vector<std::string>& dirs)
        : lex_(path, dirs), includeDirs_(dirs), scriptDir_(lex_.DirOfMain()) {}

    const std::vector<std::string>& Inputs() const { return lex_.Files(); }

    // Parses the whole script before writing anything. Resources come out in the order they were
    // finished, with the string blocks last.
    Bytes Run() {
        while (lex_.Peek().kind != Tok::End) Statement();
        // Must wait for the last statement, since a later STRINGTABLE can still add to a block
        // begun earlier.
        FlushStrings();
        Bytes out;
        // The leading empty record marks a 32-bit resource file.
        Put32(out, 0);
        // The empty record is 32 bytes long: two size words, type and name as ordinal 0 (FF FF 00
        // 00 each), and 16 zero bytes.
        Put32(out, 32);
        Put32(out, 0x0000FFFF);
        Put32(out, 0x0000FFFF);
        for (int i = 0; i < 4; ++i) Put32(out, 0);
        for (const Resource& r : resources_) Write(out, r);
        return out;
    }

private:
    // Must stay declared before scriptDir_: members are initialised in declaration order, and
    // scriptDir_ is taken from lex_.DirOfMain().
    Lexer lex_;
    std::vector<std::string> includeDirs_;
    std::string scriptDir_;
    std::vector<Resource> resources_;
    // Language for the statements that follow. A top-level LANGUAGE changes it, while a LANGUAGE
    // inside a resource changes that resource alone.
    uint16_t language_ = 0x0409;
    // The inner map goes from string id to text. Being ordered, the outer map makes the output
    // order depend on language and block, not on the order in the script.
    std::map<std::pair<uint16_t, uint16_t>, std::map<uint16_t, std::u16string>> strings_;  // (lang, block)
    // Runs on across all ICON statements of the script, so images of different icons do not get
    // the same ordinal.
    uint16_t nextIconId_ = 1;

    // The type and name have variable length, so they are built first in h to learn the header
    // size. With two ordinals h is 8 bytes, and the header is 8 + 8 + 16 = 32. The data size
    // written excludes the padding, which only brings the next record to a 4-byte boundary.
    static void Write(Bytes& out, const Resource& r) {
        Bytes h;
        PutId(h, r.type);
        PutId(h, r.name);
        while ((h.size() + 8) % 4) h.push_back(0);
        Put32(out, uint32_t(r.data.size()));
        Put32(out, uint32_t(h.size() + 8 + 16));
        out.insert(out.end(), h.begin(), h.end());
        Put32(out, 0);  // data version
        Put16(out, r.flags);
        Put16(out, r.language);
        Put32(out, 0);  // version
        Put32(out, 0);  // characteristics
        out.insert(out.end(), r.data.begin(), r.data.end());
        Pad4(out);
    }

    // Tokens.
    Token Next() { return lex_.Next(); }
    Token Peek() { return lex_.Peek(); }
    [[noreturn]] void Fail(const Token& t, const std::string& msg) { lex_.Fail(t, msg); }
    // Compares without regard to case, so text must be given in upper case. Quoted strings never
    // match, which lets "BEGIN" in quotes stay ordinary text.
    static bool Is(const Token& t, const char* text) {
        if (t.kind != Tok::Ident && t.kind != Tok::Punct) return false;
        std::string a = t.text;
        std::transform(a.begin(), a.end(), a.begin(), [](char c) { return char(std::toupper(static_cast<unsigned char>(c))); });
        return a == text;
    }
    // Consumes the token only on a match. The grammar's optional parts rest on this: after false,
    // the same token is still there for the next test.
    bool Accept(const char* text) {
        if (!Is(Peek(), text)) return false;
        Next();
        return true;
    }
    void Expect(const char* text) {
        const Token t = Next();
        if (!Is(t, text)) Fail(t, std::string("expected ") + text + (t.kind == Tok::End ? " before the end" : " before \"" + t.text + "\""));
    }
    // The comma is optional here, and its absence is no error. Places that require one call
    // Expect(",").
    void Comma() { Accept(","); }
    bool AtBegin() { return Is(Peek(), "BEGIN") || Is(Peek(), "{"); }
    void Begin() {
        const Token t = Next();
        if (!Is(t, "BEGIN") && !Is(t, "{")) Fail(t, "expected BEGIN or {");
    }
    // Only looks; the caller consumes the END or } itself. Failing at the end of the input is what
    // stops the body loops when a script lacks its END.
    bool AtEnd() {
        if (Peek().kind == Tok::End) Fail(Peek(), "missing END");
        return Is(Peek(), "END") || Is(Peek(), "}");
    }
    // Both the narrow and the wide form are joined, so callers may use either. The position and
    // wideString remain those of the first piece.
    Token String() {
        Token t = Next();
        if (t.kind != Tok::String) Fail(t, "expected a string");
        // Adjacent strings join.
        while (Peek().kind == Tok::String) {
            Token more = Next();
            t.text += more.text;
            t.wide += more.wide;
        }
        return t;
    }

    // Expressions: | & + - * / ~ unary minus, NOT (in styles), parentheses, numbers and names.
    Value Primary(uint32_t* cleared) {
        const Token t = Next();
        if (Is(t, "(")) {
            Value v = Or(cleared);
            Expect(")");
            return v;
        }
        if (Is(t, "~")) {
            Value v = Primary(cleared);
            v.v = ~v.v;
            return v;
        }
        if (Is(t, "-")) {
            Value v = Primary(cleared);
            // Arithmetic is unsigned and wraps, so -1 is 0xFFFFFFFF. Coord turns that back into a
            // signed value.
            v.v = uint32_t(0) - v.v;
            return v;
        }
        if (Is(t, "+")) return Primary(cleared);
        if (Is(t, "NOT")) {
            Value v = Primary(cleared);
            if (!cleared) Fail(t, "NOT is only allowed in styles");
            *cleared |= v.v;
            // The operand counts as 0 in the surrounding expression, because its bits have gone to
            // cleared. "NOT A | B" thus sets B and clears A.
            return Value{0, v.isLong};
        }
        if (t.kind == Tok::Number) return Value{uint32_t(t.value), t.longNumber};
        if (t.kind == Tok::Ident) {
            // A named value is not long. In raw data it takes two bytes unless a number with L
            // takes part.
            if (auto v = BuiltinSymbol(t.text)) return Value{*v, false};
            Fail(t, "unknown name \"" + t.text + "\"");
        }
        Fail(t, t.kind == Tok::End ? "expected a number before the end" : "expected a number, not \"" + t.text + "\"");
    }
    // Binary levels run Or, And, Add, Mul, from loosest to tightest, and each loop groups to the
    // left: 8 / 2 * 3 is 12. Division is unsigned, and a zero divisor is reported before dividing.
    Value Mul(uint32_t* c) {
        Value v = Primary(c);
        while (Is(Peek(), "*") || Is(Peek(), "/")) {
            const Token op = Next();
            const Value r = Primary(c);
            if (op.text == "/" && r.v == 0) Fail(op, "division by zero");
            v.v = op.text == "*" ? v.v * r.v : v.v / r.v;
            v.isLong |= r.isLong;
        }
        return v;
    }
    Value Add(uint32_t* c) {
        Value v = Mul(c);
        while (Is(Peek(), "+") || Is(Peek(), "-")) {
            const Token op = Next();
            const Value r = Mul(c);
            v.v = op.text == "+" ? v.v + r.v : v.v - r.v;
            v.isLong |= r.isLong;
        }
        return v;
    }
    Value And(uint32_t* c) {
        Value v = Add(c);
        while (Accept("&")) {
            const Value r = Add(c);
            v.v &= r.v;
            v.isLong |= r.isLong;
        }
        return v;
    }
    // Entry point of the expression grammar, also used for the inside of parentheses. 1 | 2 & 3
    // reads as 1 | (2 & 3), giving 3.
    Value Or(uint32_t* c) {
        Value v = And(c);
        while (Accept("|")) {
            const Value r = And(c);
            v.v |= r.v;
            v.isLong |= r.isLong;
        }
        return v;
    }
    // Passes no place for cleared bits, so NOT is an error here. The long mark is lost; callers
    // that need it use Or directly.
    uint32_t Number() { return Or(nullptr).v; }
    // A style: the bits to set and, through NOT, the bits to clear from the default.
    uint32_t Style(uint32_t base) {
        uint32_t cleared = 0;
        const uint32_t set = Or(&cleared).v;
        return (base | set) & ~cleared;
    }
    // Tells whether a name position starts a number. An identifier counts only if it is a known
    // symbol; other words become text names.
    bool AtNumber() {
        const Token t = Peek();
        return t.kind == Tok::Number || Is(t, "(") || Is(t, "-") || Is(t, "~") || Is(t, "NOT") ||
               (t.kind == Tok::Ident && BuiltinSymbol(t.text));
    }

    // A resource name or type: a number expression, or a word.
    Id NameOrId() {
        const Token t = Peek();
        if (t.kind == Tok::String) {
            Next();
            return Id{false, 0, Upper(t.text)};
        }
        if (AtNumber()) {
            const uint32_t v = Number();
            if (v > 0xFFFF) Fail(t, "resource id above 65535");
            return Id{true, uint16_t(v), {}};
        }
        if (t.kind != Tok::Ident) Fail(t, "expected a resource name");
        Next();
        return Id{false, 0, Upper(t.text)};
    }

    // Memory options and per-resource LANGUAGE/VERSION/CHARACTERISTICS before the body.
    void Options(Resource& r) {
        for (;;) {
            if (Accept("PRELOAD")) r.flags |= kPreload;
            else if (Accept("LOADONCALL")) r.flags &= uint16_t(~kPreload);
            else if (Accept("MOVEABLE")) r.flags |= kMoveable;
            else if (Accept("FIXED")) r.flags &= uint16_t(~kMoveable);
            else if (Accept("PURE")) r.flags |= kPure;
            else if (Accept("IMPURE")) r.flags &= uint16_t(~kPure);
            else if (Accept("DISCARDABLE")) r.flags |= kDiscardable;
            else if (Accept("LANGUAGE")) r.language = Language();
            else if (Accept("VERSION") || Accept("CHARACTERISTICS")) Number();
            else return;
        }
    }
    // Ten bits of primary language and six of sublanguage. "9, 1" gives (1 << 10) | 9 = 0x0409.
    // The range check keeps the two parts from overlapping.
    uint16_t Language() {
        const Token at = Peek();
        const uint32_t primary = Number();
        Expect(",");
        const uint32_t sub = Number();
        if (primary > 0x3FF || sub > 0x3F) Fail(at, "language out of range");
        return uint16_t((sub << 10) | primary);
    }

    // An absolute path is tried as written first. After that the script's own directory comes
    // before the include directories, and the first regular file wins; directories of the same
    // name are passed over.
    std::string FilePath(const Token& t) {
        const std::string name = t.text;
        std::vector<std::string> dirs{scriptDir_};
        dirs.insert(dirs.end(), includeDirs_.begin(), includeDirs_.end());
        struct stat st{};
        if (!name.empty() && name[0] == '/' && stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return name;
        for (const std::string& d : dirs)
            if (stat((d + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return d + "/" + name;
        Fail(t, "cannot find file \"" + name + "\"");
    }
    // Adds the path to the lexer's files, so that Inputs can list data files along with scripts.
    std::string UsedFile(const Token& t) {
        const std::string path = FilePath(t);
        lex_.AddFile(path);
        return path;
    }
    Bytes ReadFile(const Token& t) {
        std::ifstream in(UsedFile(t), std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        const std::string s = all.str();
        return Bytes(s.begin(), s.end());
    }

    // LANGUAGE and STRINGTABLE have no name in front and must be tested before NameOrId, which
    // would take them for one. The other statements are a name, then a type, then a body read by
    // the type's handler.
    void Statement() {
        const Token t = Peek();
        if (Accept("LANGUAGE")) {
            language_ = Language();
            return;
        }
        if (Accept("STRINGTABLE")) return StringTable();
        Resource r;
        r.language = language_;
        r.name = NameOrId();
        const Token kind = Next();
        if (kind.kind == Tok::End) Fail(kind, "resource without a type");
        if (Is(kind, "DIALOGEX") || Is(kind, "DIALOG")) return Dialog(r, Is(kind, "DIALOGEX"));
        if (Is(kind, "BITMAP")) return Bitmap(r);
        if (Is(kind, "ICON")) return Icon(r);
        if (Is(kind, "VERSIONINFO")) return VersionInfo(r);
        if (Is(kind, "MENU") || Is(kind, "MENUEX") || Is(kind, "ACCELERATORS"))
            Fail(kind, kind.text + " resources are not supported");
        if (Is(kind, "RCDATA")) {
            r.type = Id{true, 10, {}};
        } else if (kind.kind == Tok::Number || kind.kind == Tok::Ident) {
            // A user type: a number (or a #define of one) or a word.
            if (kind.kind == Tok::Number) {
                if (kind.value > 0xFFFF) Fail(kind, "resource type above 65535");
                r.type = Id{true, uint16_t(kind.value), {}};
            } else if (auto v = BuiltinSymbol(kind.text)) {
                r.type = Id{true, uint16_t(*v), {}};
            } else {
                r.type = Id{false, 0, Upper(kind.text)};
            }
        } else if (kind.kind == Tok::String) {
            r.type = Id{false, 0, Upper(kind.text)};
        } else {
            Fail(kind, "expected a resource type, not \"" + kind.text + "\"");
        }
        (void)t;
        // Reached for RCDATA and user types only. The handlers called above read the options
        // themselves, after setting their own flags.
        Options(r);
        // A string directly after the options names a file whose bytes become the data. Literal
        // strings as data have to stand between BEGIN and END.
        if (Peek().kind == Tok::String) {
            r.data = ReadFile(Next());
        } else {
            Begin();
            RawData(r.data);
        }
        resources_.push_back(std::move(r));
    }

    // { numbers (WORD, or DWORD with L), "narrow", L"wide" } without terminators.
    void RawData(Bytes& out) {
        while (!AtEnd()) {
            const Token t = Peek();
            if (t.kind == Tok::String) {
                Next();
                if (t.wideString) {
                    for (char16_t c : t.wide) Put16(out, c);
                } else {
                    out.insert(out.end(), t.text.begin(), t.text.end());
                }
            } else {
                const Value v = Or(nullptr);
                // A number without L keeps its low 16 bits, so -1 is written as FF FF.
                if (v.isLong) Put32(out, v.v);
                else Put16(out, v.v & 0xFFFF);
            }
            Comma();
        }
        Next();
    }

    // Only collects; FlushStrings makes the resources. Of the options just the language is used,
    // as part of the key, so the same id may occur once per language.
    void StringTable() {
        Resource opts;
        opts.language = language_;
        Options(opts);
        Begin();
        while (!AtEnd()) {
            const Token at = Peek();
            const uint32_t id = Number();
            if (id > 0xFFFF) Fail(at, "string id above 65535");
            Comma();
            const Token s = String();
            // Sixteen ids share a block, and blocks count from 1. Id 35 goes to block (35 >> 4) +
            // 1 = 3, which holds ids 32 to 47.
            auto& block = strings_[{opts.language, uint16_t((id >> 4) + 1)}];
            if (block.count(uint16_t(id))) Fail(at, "string " + std::to_string(id) + " defined twice");
            block[uint16_t(id)] = s.wide;
        }
        Next();
    }

    // A block is 16 counted strings without terminators or ids, so a reader finds a string by its
    // position. An absent id must still write a zero length, or the later ones would shift. For
    // block 3, first is 32 and id 35 is entry 3.
    void FlushStrings() {
        for (const auto& [key, entries] : strings_) {
            Resource r;
            r.type = Id{true, 6, {}};
            r.name = Id{true, key.second, {}};
            r.language = key.first;
            r.flags = kMoveable | kPure | kDiscardable;
            const uint32_t first = uint32_t(key.second - 1) * 16;
            for (uint32_t i = 0; i < 16; ++i) {
                auto it = entries.find(uint16_t(first + i));
                const std::u16string text = it == entries.end() ? std::u16string() : it->second;
                Put16(r.data, uint32_t(text.size()));
                for (char16_t c : text) Put16(r.data, c);
            }
            resources_.push_back(std::move(r));
        }
    }

    // Control kinds of dialogs: class, default style, whether the first argument is the text.
    struct ControlKind {
        const char* keyword;
        uint16_t cls;
        uint32_t style;
        // When false, the statement begins with the control id, as in EDITTEXT.
        bool hasText;
    };
    static constexpr ControlKind kControls[] = {
        {"PUSHBUTTON", kButton, 0x0000 | kWsTabstop, true},
        {"DEFPUSHBUTTON", kButton, 0x0001 | kWsTabstop, true},
        {"CHECKBOX", kButton, 0x0002 | kWsTabstop, true},
        {"AUTOCHECKBOX", kButton, 0x0003 | kWsTabstop, true},
        {"RADIOBUTTON", kButton, 0x0004 | kWsTabstop, true},
        {"AUTORADIOBUTTON", kButton, 0x0009 | kWsTabstop, true},
        {"STATE3", kButton, 0x0005 | kWsTabstop, true},
        {"AUTO3STATE", kButton, 0x0006 | kWsTabstop, true},
        {"GROUPBOX", kButton, 0x0007, true},
        {"LTEXT", kStatic, 0x0000 | kWsGroup, true},
        {"RTEXT", kStatic, 0x0002 | kWsGroup, true},
        {"CTEXT", kStatic, 0x0001 | kWsGroup, true},
        {"ICON", kStatic, 0x0003, true},
        {"EDITTEXT", kEdit, 0x0000 | kWsBorder | kWsTabstop, false},
        {"COMBOBOX", kComboBox, 0x0001 | kWsTabstop, false},
        {"LISTBOX", kListBox, 0x0001 | kWsBorder, false},
        {"SCROLLBAR", kScrollBar, 0x0000, false},
    };

    struct Control {
        uint32_t help = 0, exStyle = 0, style = 0, id = 0;
        int16_t x = 0, y = 0, cx = 0, cy = 0;
        Id cls;
        bool clsIsString = false;
        std::u16string clsText;
        // Chooses between titleOrdinal and title when the control is written.
        bool titleIsOrdinal = false;
        uint16_t titleOrdinal = 0;
        std::u16string title;
    };

    // Reads the wrapped 32-bit value as signed before the range check, so -5 (0xFFFFFFFB) passes
    // as -5 and 40000 is refused.
    int16_t Coord() {
        const Token at = Peek();
        const uint32_t v = Number();
        const int32_t s = int32_t(v);
        if (s < -32768 || s > 32767) Fail(at, "coordinate out of range");
        return int16_t(s);
    }

    // A number here refers to a resource by ordinal, such as the icon of an ICON control. The
    // comma after the text is consumed too.
    void ControlText(Control& c) {
        const Token t = Peek();
        if (t.kind == Tok::String) {
            c.title = String().wide;
        } else {
            c.titleIsOrdinal = true;
            c.titleOrdinal = uint16_t(Number());
        }
        Expect(",");
    }

    // The class may be quoted or a bare word. Predefined names match in any case and become
    // ordinals; another name keeps its spelling and is written as text.
    void ControlClass(Control& c) {
        const Token t = Next();
        std::string name = t.text;
        std::transform(name.begin(), name.end(), name.begin(), [](char ch) { return char(std::toupper(static_cast<unsigned char>(ch))); });
        static constexpr std::pair<const char*, uint16_t> kClasses[] = {
            {"BUTTON", kButton}, {"EDIT", kEdit}, {"STATIC", kStatic},
            {"LISTBOX", kListBox}, {"SCROLLBAR", kScrollBar}, {"COMBOBOX", kComboBox}};
        if (t.kind != Tok::String && t.kind != Tok::Ident) Fail(t, "expected a window class");
        for (const auto& [n, ord] : kClasses)
            if (name == n) {
                c.cls = Id{true, ord, {}};
                return;
            }
        c.cls = Id{false, 0, t.kind == Tok::String ? t.wide : std::u16string(t.text.begin(), t.text.end())};
    }

    // Two argument orders meet here. CONTROL gives text, id, class and style before the
    // coordinates; the short statements give the style after them, starting from the defaults of
    // their row. An unknown keyword fails before any argument is read.
    Control ParseControl(const Token& keyword) {
        Control c;
        if (Is(keyword, "CONTROL")) {
            ControlText(c);
            c.id = Number();
            Expect(",");
            ControlClass(c);
            Expect(",");
            c.style = Style(kWsChild | kWsVisible);
            Expect(",");
        } else {
            const ControlKind* kind = nullptr;
            for (const ControlKind& k : kControls)
                if (Is(keyword, k.keyword)) kind = &k;
            if (!kind) Fail(keyword, "unknown control \"" + keyword.text + "\"");
            if (kind->hasText) ControlText(c);
            c.id = Number();
            Expect(",");
            c.cls = Id{true, kind->cls, {}};
            c.style = kWsChild | kWsVisible | kind->style;
        }
        const bool icon = Is(keyword, "ICON");
        c.x = Coord();
        Expect(",");
        c.y = Coord();
        // An ICON may end after x and y. Its width and height then stay 0.
        if (icon && !Is(Peek(), ",")) return c;
        Expect(",");
        c.cx = Coord();
        Expect(",");
        c.cy = Coord();
        if (Accept(",")) {
            // The optional tail differs: CONTROL has extended style and help id, the others style,
            // extended style and help id. Passing c.style as base lets NOT remove a default, so a
            // PUSHBUTTON with NOT WS_TABSTOP goes from 0x50010000 to 0x50000000.
            if (Is(keyword, "CONTROL")) c.exStyle = Number();
            else c.style = Style(c.style);
            if (Accept(",")) {
                if (Is(keyword, "CONTROL")) c.help = Number();
                else c.exStyle = Number();
                if (Accept(",")) c.help = Number();
            }
        }
        return c;
    }

    // Reads the header and all controls first and writes the template afterwards, because the
    // control count stands ahead of the controls.
    void Dialog(Resource& r, bool ex) {
        (void)ex;  // DIALOG is written in the extended form too
        r.type = Id{true, 5, {}};
        r.flags = kMoveable | kPure | kDiscardable;
        Options(r);
        int16_t box[4];
        for (int i = 0; i < 4; ++i) {
            box[i] = Coord();
            if (i < 3) Expect(",");
        }
        uint32_t help = 0;
        if (Accept(",")) help = Number();
        uint32_t style = kDefaultDialogStyle, exStyle = 0;
        bool haveCaption = false, haveFont = false;
        std::u16string caption, face;
        Id menu{true, 0, {}}, cls{true, 0, {}};
        bool haveMenu = false, haveClass = false;
        uint16_t points = 0, weight = 0;
        uint8_t italic = 0, charset = 1;
        while (!AtBegin()) {
            const Token t = Next();
            // A STYLE statement replaces the default style altogether, hence the base of 0. The
            // caption and font bits are added further down, so the order of header statements does
            // not matter for them.
            if (Is(t, "STYLE")) style = Style(0);
            else if (Is(t, "EXSTYLE")) exStyle = Number();
            else if (Is(t, "CAPTION")) caption = String().wide, haveCaption = true;
            else if (Is(t, "FONT")) {
                points = uint16_t(Number());
                Expect(",");
                face = String().wide;
                haveFont = true;
                // Weight, italic and charset are nested because each can be given only if the one
                // before it is.
                if (Accept(",")) {
                    weight = uint16_t(Number());
                    if (Accept(",")) {
                        italic = uint8_t(Number());
                        if (Accept(",")) charset = uint8_t(Number());
                    }
                }
            } else if (Is(t, "MENU")) menu = NameOrId(), haveMenu = true;
            else if (Is(t, "CLASS")) cls = NameOrId(), haveClass = true;
            else if (Is(t, "LANGUAGE")) r.language = Language();
            else if (Is(t, "VERSION") || Is(t, "CHARACTERISTICS")) Number();
            else Fail(t, "unexpected \"" + t.text + "\" in the dialog header");
        }
        Begin();
        std::vector<Control> controls;
        while (!AtEnd()) controls.push_back(ParseControl(Next()));
        Next();
        // The template stores the count in 16 bits.
        if (controls.size() > 0xFFFF) Fail(Peek(), "too many controls");
        if (haveCaption) style |= kWsCaption;
        if (haveFont) style |= kDsSetFont;

        Bytes& d = r.data;
        Put16(d, 1);       // dlgVer
        Put16(d, 0xFFFF);  // signature
        Put32(d, help);
        Put32(d, exStyle);
        Put32(d, style);
        Put16(d, uint32_t(controls.size()));
        for (int16_t v : box) Put16(d, uint16_t(v));
        // A single zero word stands for no menu, and likewise for no class. An ordinal or a name
        // takes its place when given.
        if (haveMenu) PutId(d, menu);
        else Put16(d, 0);
        if (haveClass) PutId(d, cls);
        else Put16(d, 0);
        PutText(d, caption);
        // Tests the style bit, not haveFont, because a reader expects these fields exactly when
        // the bit is set. A STYLE that sets the bit without a FONT statement still gets them, with
        // zero size and an empty face.
        if (style & kDsSetFont) {
            Put16(d, points);
            Put16(d, weight);
            d.push_back(italic);
            d.push_back(charset);
            PutText(d, face);
        }
        for (const Control& c : controls) {
            // Each control starts on a 4-byte boundary. The class and title before it have
            // variable length, so the padding is worked out anew each time.
            Pad4(d);
            Put32(d, c.help);
            Put32(d, c.exStyle);
            Put32(d, c.style);
            Put16(d, uint16_t(c.x));
            Put16(d, uint16_t(c.y));
            Put16(d, uint16_t(c.cx));
            Put16(d, uint16_t(c.cy));
            Put32(d, c.id);
            PutId(d, c.cls);
            if (c.titleIsOrdinal) {
                Put16(d, 0xFFFF);
                Put16(d, c.titleOrdinal);
            } else {
                PutText(d, c.title);
            }
            Put16(d, 0);  // no creation data
        }
        resources_.push_back(std::move(r));
    }

    // The size test must stay first: it guards the reads of bmp[0] and bmp[1] as well as the 14
    // bytes skipped below.
    void Bitmap(Resource& r) {
        r.type = Id{true, 2, {}};
        Options(r);
        const Token file = Next();
        if (file.kind != Tok::String) Fail(file, "BITMAP needs a file name");
        Bytes bmp = ReadFile(file);
        // The resource holds the bitmap without its 14-byte file header.
        if (bmp.size() < 14 + 40 || bmp[0] != 'B' || bmp[1] != 'M') Fail(file, "\"" + file.text + "\" is not a .bmp file");
        r.data.assign(bmp.begin() + 14, bmp.end());
        resources_.push_back(std::move(r));
    }

    // Splits one .ico file into a resource of type 3 per image and a directory of type 14 that
    // refers to them by ordinal. The script's name goes to the directory.
    void Icon(Resource& r) {
        r.type = Id{true, 14, {}};
        r.flags = kMoveable | kPure | kDiscardable;
        Options(r);
        const Token file = Next();
        if (file.kind != Tok::String) Fail(file, "ICON needs a file name");
        const Bytes ico = ReadFile(file);
        auto rd16 = [&](size_t at) { return uint32_t(ico[at] | (ico[at + 1] << 8)); };
        // rd16 returns an unsigned value, so the shift by 16 cannot overflow a signed int. Neither
        // helper checks bounds; the size tests below have to come before the reads they cover.
        auto rd32 = [&](size_t at) { return rd16(at) | (rd16(at + 2) << 16); };
        if (ico.size() < 6 || rd16(0) != 0 || rd16(2) != 1) Fail(file, "\"" + file.text + "\" is not an .ico file");
        const uint32_t count = rd16(4);
        if (ico.size() < 6 + size_t(count) * 16) Fail(file, "\"" + file.text + "\" is cut short");
        Put16(r.data, 0);
        Put16(r.data, 1);
        Put16(r.data, count);
        for (uint32_t i = 0; i < count; ++i) {
            // The directory entries are 16 bytes each and follow a 6-byte header, so entry 2
            // starts at 38.
            const size_t e = 6 + size_t(i) * 16;
            const uint32_t size = rd32(e + 8), offset = rd32(e + 12);
            // Offset is tested first so that the subtraction cannot wrap. In a 100-byte file,
            // offset 90 with size 20 fails because only 10 bytes remain.
            if (offset > ico.size() || size > ico.size() - offset) Fail(file, "\"" + file.text + "\" is cut short");
            Resource image;
            image.type = Id{true, 3, {}};
            image.name = Id{true, nextIconId_++, {}};
            // Taken after Options, so a LANGUAGE on the ICON statement applies to the images too.
            image.language = r.language;
            image.flags = kMoveable | kDiscardable;
            image.data.assign(ico.begin() + offset, ico.begin() + offset + size);
            // A directory entry in the resource is 14 bytes, not 16: the first 8 are copied, the
            // size follows, and a 2-byte ordinal replaces the 4-byte file offset.
            r.data.insert(r.data.end(), ico.begin() + e, ico.begin() + e + 8);  // w, h, colours, 0, planes, bits
            Put32(r.data, size);
            Put16(r.data, image.name.number);
            resources_.push_back(std::move(image));
        }
        resources_.push_back(std::move(r));
    }

    // Version information: a tree of (key, value, children) blocks.
    struct VerNode {
        std::u16string key;
        bool text = true;
        Bytes value;
        uint32_t valueLength = 0;  // WCHARs for text, bytes otherwise
        std::vector<VerNode> children;
    };

    // Lays out length, value length, type, key, value and children. Each child is serialized from
    // offset 0 in its own buffer; the Pad4 before it is copied keeps its inner alignment valid in
    // the parent.
    static Bytes Serialize(const VerNode& n) {
        Bytes b;
        Put16(b, 0);
        Put16(b, n.valueLength);
        Put16(b, n.text ? 1 : 0);
        PutText(b, n.key);
        Pad4(b);
        b.insert(b.end(), n.value.begin(), n.value.end());
        for (const VerNode& c : n.children) {
            Pad4(b);
            const Bytes child = Serialize(c);
            b.insert(b.end(), child.begin(), child.end());
        }
        // The length covers the value and all children, but not the padding that a parent adds
        // before the next child.
        Set16(b, 0, uint32_t(b.size()));
        return b;
    }

    // Reads one BEGIN to END body into parent and calls itself for a nested BLOCK, so the tree
    // follows the nesting of the script.
    void VersionBlock(VerNode& parent) {
        Begin();
        while (!AtEnd()) {
            const Token t = Next();
            VerNode n;
            if (Is(t, "BLOCK")) {
                n.key = String().wide;
                VersionBlock(n);
            } else if (Is(t, "VALUE")) {
                n.key = String().wide;
                bool anyNumber = false, anyString = false;
                std::u16string text;
                Bytes binary;
                while (Accept(",")) {
                    if (Peek().kind == Tok::String) {
                        text += String().wide;
                        anyString = true;
                    } else {
                        const Value v = Or(nullptr);
                        if (v.isLong) Put32(binary, v.v);
                        else Put16(binary, v.v & 0xFFFF);
                        anyNumber = true;
                    }
                }
                if (anyNumber && anyString) Fail(t, "a VALUE mixes strings and numbers");
                // The pieces form one string. After trimming, PutText adds the single terminator,
                // which is counted: "1.0" has a length of 4.
                if (anyString) {
                    while (!text.empty() && text.back() == 0) text.pop_back();  // "1.0\0" ends once
                    PutText(n.value, text);
                    n.valueLength = uint32_t(text.size() + 1);
                } else {
                    // Numbers give binary data measured in bytes: 0x0409, 0x04B0 is stored as 09
                    // 04 B0 04 with length 4. A VALUE with nothing after its key also lands here,
                    // with length 0.
                    n.text = false;
                    n.value = binary;
                    n.valueLength = uint32_t(binary.size());
                }
            } else {
                Fail(t, "expected BLOCK or VALUE, not \"" + t.text + "\"");
            }
            parent.children.push_back(std::move(n));
        }
        Next();
    }

    void VersionInfo(Resource& r) {
        r.type = Id{true, 16, {}};
        Options(r);
        // The 13 words of the fixed version block. Those that no statement sets stay zero.
        uint32_t fixed[13] = {0xFEEF04BD, 0x00010000};
        static constexpr std::pair<const char*, int> kFields[] = {
            {"FILEFLAGSMASK", 6}, {"FILEFLAGS", 7}, {"FILEOS", 8}, {"FILETYPE", 9}, {"FILESUBTYPE", 10}};
        while (!AtBegin()) {
            const Token t = Next();
            if (Is(t, "FILEVERSION") || Is(t, "PRODUCTVERSION")) {
                // Parts left out count as 0. FILEVERSION 1,2,3,4 gives 0x00010002 and 0x00030004;
                // FILEVERSION 1,2 gives 0x00010002 and 0.
                uint32_t part[4] = {};
                for (int i = 0; i < 4; ++i) {
                    part[i] = Number() & 0xFFFF;
                    if (i < 3 && !Accept(",")) break;
                }
                const int at = Is(t, "FILEVERSION") ? 2 : 4;
                fixed[at] = (part[0] << 16) | part[1];
                fixed[at + 1] = (part[2] << 16) | part[3];
                continue;
            }
            bool known = false;
            for (const auto& [name, index] : kFields)
                if (Is(t, name)) {
                    fixed[index] = Number();
                    known = true;
                }
            if (!known) Fail(t, "unexpected \"" + t.text + "\" in VERSIONINFO");
        }
        VerNode root;
        root.key = u"VS_VERSION_INFO";
        root.text = false;
        for (uint32_t v : fixed) Put32(root.value, v);
        // 13 words of 4 bytes. The root's value is binary, so its length is in bytes.
        root.valueLength = 52;
        VersionBlock(root);
        r.data = Serialize(root);
        resources_.push_back(std::move(r));
    }
};

}  // namespace

// Inputs are copied after Run because parsing adds the data files as it meets them. The pointer
// may be null when the caller does not need the list.
std::vector<uint8_t> CompileScript(const std::string& path, const std::vector<std::string>& includeDirs,
                                   std::vector<std::string>* inputs) {
    Compiler c(path, includeDirs);
    Bytes out = c.Run();
    if (inputs) *inputs = c.Inputs();
    return out;
}

}  // namespace zrrc
