/*
 * Turns a program's plain help text into a man page in roff. The text is split into lines, and
 * each line is sorted by its indent and first characters into a heading, prose, an example, an
 * entry or a description. The writer remembers which kind of block is open, so neighbouring lines
 * of one kind share a block and a change of kind closes the old one first. Text is escaped before
 * font changes and line guards are added, because escaping afterwards would spoil the backslashes
 * those put in.
 */
#include "help_to_man.h"

#include <cctype>
#include <sstream>

namespace packaging {

namespace {

bool startsWith(const std::string& s, const std::string& prefix)
{
    // A string shorter than the prefix compares unequal, so callers need no length check.
    return s.compare(0, prefix.size(), prefix) == 0;
}

std::string trim(const std::string& s)
{
    const auto first = s.find_first_not_of(' ');
    // Without this return a blank string would reach substr with npos, which throws.
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::size_t indentOf(const std::string& line)
{
    const auto first = line.find_first_not_of(' ');
    // A line of blanks counts as indented by its whole length.
    return first == std::string::npos ? line.size() : first;
}

// "Exit status:" and the like: one or two words, capital first, and the colon.
bool isHeading(const std::string& line)
{
    if (line.size() < 2 || line.back() != ':' || !std::isupper(static_cast<unsigned char>(line[0])))
        return false;
    int spaces = 0;
    // The loop stops before the colon. "Exit status:" passes with one space; "See the notes:" has
    // two and stays prose.
    for (std::size_t i = 1; i + 1 < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == ' ')
            ++spaces;
        else if (!std::islower(c))
            return false;
    }
    return spaces <= 1;
}

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Backslashes as roff prints them; every hyphen a minus when `allDashes`, otherwise only those
// that start an option ("--force", "-h"), so that words like "new-event" keep their hyphen.
std::string escape(const std::string& text, bool allDashes)
{
    std::string out;
    bool lastWasMinus = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            out += "\\e";
            lastWasMinus = false;
        } else if (c == '-') {
            // In "--force" the first hyphen is a minus by its position and the second because it
            // follows a minus. In "a--b" the first follows a letter, so both stay hyphens. Testing
            // i == 0 first keeps text[i - 1] in range.
            const bool minus = allDashes || lastWasMinus || i == 0 ||
                               std::string(" ([\"|'=").find(text[i - 1]) != std::string::npos;
            out += minus ? "\\-" : "-";
            lastWasMinus = minus;
        } else {
            out += c;
            lastWasMinus = false;
        }
    }
    return out;
}

// A line of text as roff takes it: one that starts with a dot or an apostrophe would be read
// as a request; one that ends in "e.g." would end a sentence there.
std::string textLine(const std::string& escaped)
{
    std::string line = escaped;
    if (!line.empty() && (line[0] == '.' || line[0] == '\''))
        line = "\\&" + line;
    for (const char* abbreviation : {" e.g.", " i.e.", "(e.g.", "(i.e."})
        if (line.size() >= 5 && line.compare(line.size() - 5, 5, abbreviation) == 0)
            line += "\\&";
    return line;
}

bool isMetavar(const std::string& word)
{
    std::string core = word;
    // "<FILE>" is judged as "FILE", while "<>" keeps its brackets and fails the character test
    // below.
    if (core.size() > 2 && core.front() == '<' && core.back() == '>')
        core = core.substr(1, core.size() - 2);
    if (core.empty())
        return false;
    for (const char c : core) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (!std::isupper(u) && !std::isdigit(u) && c != '_')
            return false;
    }
    return std::isupper(static_cast<unsigned char>(core[0]));
}

// A synopsis or an entry's term: the name and the options in bold, the values to fill in
// italic, the brackets and bars plain. "--db FILE", "new-event FILE [--force]", "-h, --help".
std::string formatTerm(const std::string& term)
{
    std::string out;
    bool first = true;
    // Stays set over the blank after a comma, so in "-h, --help" or "add, remove" the second name
    // is bold like the first.
    bool afterComma = false;
    std::size_t i = 0;
    while (i < term.size()) {
        const char c = term[i];
        if (std::string(" []|,=").find(c) != std::string::npos) {
            out += c;
            if (c == ',')
                afterComma = true;
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < term.size() && std::string(" []|,=").find(term[end]) == std::string::npos)
            ++end;
        std::string word = term.substr(i, end - i);
        std::string tail;
        // "FILE..." gives an italic FILE and plain dots. A word of just three dots is left whole,
        // so word[0] below always exists.
        if (word.size() > 3 && word.compare(word.size() - 3, 3, "...") == 0) {
            tail = "...";
            word.resize(word.size() - 3);
        }
        const std::string escaped = escape(word, true);
        if (first || afterComma || word[0] == '-')
            out += "\\fB" + escaped + "\\fR";
        else if (isMetavar(word))
            out += "\\fI" + escaped + "\\fR";
        else
            out += escaped;
        out += tail;
        first = false;
        afterComma = false;
        i = end;
    }
    return textLine(out);
}

// Keeps the roff blocks in order. It writes to the caller's stream, which must outlive it, and the
// caller may write there too between calls.
class Writer
{
public:
    explicit Writer(std::ostringstream& out) : out_(out) {}

    void section(const std::string& title)
    {
        close();
        out_ << ".SH " << title << "\n";
        // With no block open, the first prose under a heading gets no .PP unless a blank line
        // comes before it.
        state_ = State::None;
        pendingParagraph_ = false;
    }
    void prose(const std::string& text)
    {
        if (state_ != State::Prose) {
            // Must come before the test below: it ends an open example and turns any open block
            // into AfterBlock, which asks for a new paragraph.
            close();
            if (pendingParagraph_ || state_ == State::AfterBlock)
                out_ << ".PP\n";
            state_ = State::Prose;
        }
        out_ << textLine(escape(text, false)) << "\n";
    }
    void entry(const std::string& term)
    {
        close();
        out_ << ".TP\n" << formatTerm(term) << "\n";
        state_ = State::Entry;
    }
    void description(const std::string& text)
    {
        // The state is left alone, so further lines join the same entry or paragraph. After a
        // blank line or an example the text starts a paragraph instead.
        if (state_ == State::Entry || state_ == State::Prose)
            out_ << textLine(escape(text, false)) << "\n";
        else
            prose(text);
    }
    void example(const std::string& command)
    {
        if (state_ != State::Example) {
            close();
            out_ << ".PP\n.RS\n.nf\n";
            state_ = State::Example;
        }
        out_ << textLine(escape(command, true)) << "\n";
    }
    void blank()
    {
        close();
        pendingParagraph_ = true;
    }
    void close()
    {
        if (state_ == State::Example)
            out_ << ".fi\n.RE\n";
        // None survives a close, so a blank line right after a heading is remembered by
        // pendingParagraph_ alone. A second close writes nothing more.
        if (state_ != State::None)
            state_ = State::AfterBlock;
    }

private:
    enum class State { None, Prose, Entry, Example, AfterBlock };
    std::ostringstream& out_;
    State state_ = State::None;
    bool pendingParagraph_ = false;
};

} // namespace

std::string helpToMan(const std::string& help, const ManPage& page)
{
    std::vector<std::string> lines;
    {
        std::istringstream in(help);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
    }

    std::ostringstream out;
    out << ".TH " << upper(escape(page.name, true)) << " " << page.section << " \"" << page.date
        << "\" \"" << page.source << "\" \"" << page.manual << "\"\n";
    // No hyphenation: the pages are full of file names and options.
    out << ".nh\n";
    out << ".SH NAME\n"
        << escape(page.name, true) << " \\- " << escape(page.summary, false) << "\n";

    Writer writer(out);
    std::size_t i = 0;
    if (!lines.empty() && startsWith(lines[0], "Usage: ")) {
        writer.section("SYNOPSIS");
        out << formatTerm(lines[0].substr(7)) << "\n";
        i = 1;
        if (i < lines.size() && !lines[i].empty() && !isHeading(lines[i]))
            writer.section("DESCRIPTION");
    }
    for (; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string text = trim(line);
        const std::size_t indent = indentOf(line);
        if (text.empty()) {
            writer.blank();
        } else if (indent == 0 && isHeading(line)) {
            // A heading holds just letters and at most one space, so it needs no escaping.
            writer.section(upper(line.substr(0, line.size() - 1)));
        } else if (indent == 0) {
            writer.prose(text);
        } else if (startsWith(text, "$ ")) {
            writer.example(text);
        } else if (indent <= 2) {
            // A term with its description beside it, two spaces or more apart. A long term
            // goes on over deeper lines that start with an option in brackets.
            const auto gap = text.find("  ");
            std::string term = trim(text.substr(0, gap));
            while (gap == std::string::npos && i + 1 < lines.size() && indentOf(lines[i + 1]) > 2 &&
                   startsWith(trim(lines[i + 1]), "["))
                term += " " + trim(lines[++i]);
            writer.entry(term);
            if (gap != std::string::npos)
                writer.description(trim(text.substr(gap)));
        } else {
            writer.description(text);
        }
    }
    if (!page.seeAlso.empty()) {
        writer.section("SEE ALSO");
        std::string refs;
        for (const std::string& ref : page.seeAlso) {
            const auto paren = ref.find('(');
            if (!refs.empty())
                refs += ",\n";
            // "tool(1)" becomes a bold name and a plain "(1)". A reference without a bracket is
            // bold throughout, and the test keeps npos out of the second substr.
            refs += "\\fB" + escape(ref.substr(0, paren), true) + "\\fR" +
                    (paren == std::string::npos ? std::string() : ref.substr(paren));
        }
        out << refs << "\n";
    }
    return out.str();
}

} // namespace packaging
