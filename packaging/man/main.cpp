// help-to-man [--name N] [--section S] [--summary TEXT] [--source TEXT] [--date D]
//             [--manual TEXT] [--see-also REF]... HELP_FILE PAGE_FILE
// Writes the manual page PAGE_FILE from the help text in HELP_FILE.
#include "help_to_man.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

// Exit status 2 means unusable arguments, 1 a file that could not be read or written, 0 a written
// page. The arguments are checked in full before either file is opened, so a wrong call leaves an
// existing page as it was.
int main(int argc, char** argv)
{
    packaging::ManPage page;
    page.section = "1";
    page.manual = "User Commands";
    std::string input;
    std::string output;
    // Options and file names may mix: the first argument that matches no option is the help file,
    // the second the page file. An option steps i past its value, so the value is not read as an
    // argument itself.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--name" && hasValue)
            page.name = argv[++i];
        else if (a == "--section" && hasValue)
            page.section = argv[++i];
        else if (a == "--summary" && hasValue)
            page.summary = argv[++i];
        else if (a == "--source" && hasValue)
            page.source = argv[++i];
        else if (a == "--date" && hasValue)
            page.date = argv[++i];
        else if (a == "--manual" && hasValue)
            page.manual = argv[++i];
        else if (a == "--see-also" && hasValue)
            page.seeAlso.push_back(argv[++i]);
        else if (input.empty())
            input = a;
        else if (output.empty())
            output = a;
        else {
            std::cerr << "help-to-man: unexpected argument " << a << "\n";
            return 2;
        }
    }
    if (page.name.empty() || input.empty() || output.empty()) {
        std::cerr << "help-to-man: needs --name, the help file and the page file\n";
        return 2;
    }
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::cerr << "help-to-man: cannot read " << input << "\n";
        return 1;
    }
    std::ostringstream help;
    help << in.rdbuf();
    // Tested before the page is opened, because trunc would empty an old page with nothing to put
    // in its place.
    if (help.str().empty()) {
        std::cerr << "help-to-man: " << input << " is empty\n";
        return 1;
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << packaging::helpToMan(help.str(), page);
    // Closing flushes the buffer, so a full disk may show in the stream state only now; the
    // partial page is then removed.
    out.close();
    if (!out) {
        std::cerr << "help-to-man: cannot write " << output << "\n";
        std::remove(output.c_str());
        return 1;
    }
    return 0;
}
