// The line rules written as plainly as they are stated, the model that the
// tests and the fuzzers hold the reader and the program to: split at LF,
// one CR dropped from a line's end, the bytes after the last LF a last line,
// and a line of cap - 1 bytes at most.
#ifndef NUIT_TESTS_LINE_MODEL_H
#define NUIT_TESTS_LINE_MODEL_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct model_lines {
    std::vector<std::string> lines; // the selected lines, in order
    bool too_long = false;          // a line broke the limit; none after it came
};

// The lines of `in` for which selected(line) holds, with a reader of
// capacity cap (65,536 for the program).
template <class Selected> model_lines model(std::string_view in, std::size_t cap, Selected selected)
{
    model_lines m;
    std::size_t pos = 0;
    while (pos < in.size()) {
        const std::size_t lf = in.find('\n', pos);
        const std::size_t end = lf == std::string_view::npos ? in.size() : lf;
        if (end - pos >= cap) { // the line and its LF do not fit
            m.too_long = true;
            break;
        }
        std::string line(in.substr(pos, end - pos));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (selected(std::string_view(line)))
            m.lines.push_back(line);
        if (lf == std::string_view::npos)
            break;
        pos = lf + 1;
    }
    return m;
}

// The program's output for input `in` with the expression "nuit".
inline std::string model_output(std::string_view in, bool &too_long)
{
    const model_lines m = model(
        in, 65536, [](std::string_view l) { return l.find("nuit") != std::string_view::npos; });
    too_long = m.too_long;
    std::string out;
    for (const auto &l : m.lines)
        out += l + "\n";
    return out;
}

#endif
