#include "core/ScriptReader.h"

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

const std::string IncludeDirective = "#include ";
const std::string BlockBegin = "begin";

// One file being read: its lines and the next one to read. The lines of an include are read
// right after its directive, which is what inserting them there would give, without shifting
// the lines that follow.
struct TSource {
    std::vector<std::string> Lines;
    size_t Next = 0;
    std::string Name; // as written in the directive; empty for the input itself
    std::string Key;  // the name compared when looking for cycles
};

// Names are compared as the file service will read them: "\" as "/".
std::string IncludeKey(const std::string& name) {
    std::string key = name;
    std::replace(key.begin(), key.end(), '\\', '/');
    return key;
}

std::string Quote(const std::string& name) {
    return "\"" + name + "\"";
}

class TPreprocessor {
public:
    TPreprocessor(std::vector<std::string> input, const std::string& fileName) {
        TSource top;
        top.Lines = std::move(input);
        top.Name = fileName;
        if (!fileName.empty()) top.Key = IncludeKey(fileName);
        Count(top.Lines);
        FSources.push_back(std::move(top));
        FBlocks.emplace_back();
    }

    std::vector<std::string> Run() {
        while (!FSources.empty()) {
            TSource& source = FSources.back();
            if (source.Next >= source.Lines.size()) {
                FSources.pop_back();
                continue;
            }
            std::string line = Trim(source.Lines[source.Next++]);
            if (line.empty() || line[0] == ';') continue;
            if (line[0] == '#')
                Directive(line);
            else if (line.size() >= BlockBegin.size() &&
                     line.compare(line.size() - BlockBegin.size(), BlockBegin.size(), BlockBegin) == 0)
                FBlocks.push_back({Trim(std::string_view(line).substr(0, line.size() - BlockBegin.size()))});
            else if (line == "end" || line == "end;")
                EndBlock();
            else
                FBlocks.back().push_back(std::move(line));
        }
        if (FBlocks.size() != 1) throw EAssertionFailed("Unbalanced \"begin\"");
        return std::move(FBlocks.front());
    }

private:
    std::vector<TSource> FSources;
    std::vector<std::vector<std::string>> FBlocks; // the open blocks; the first is the top level
    size_t FExpanded = 0;

    // " (in "b.inc")" when the line being read comes from an included file, so that the author
    // finds it; errors in the input itself keep their plain message.
    std::string Where() const {
        if (FSources.size() <= 1) return "";
        return " (in " + Quote(FSources.back().Name) + ")";
    }

    void Grow(size_t characters) {
        FExpanded += characters;
        if (FExpanded > MaxExpandedCharacters)
            throw EAssertionFailed("Script too large: more than " + std::to_string(MaxExpandedCharacters) +
                                   " characters after expanding includes and blocks" + Where());
    }

    void Count(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) Grow(line.size() + 1);
    }

    void Directive(const std::string& line) {
        if (line.compare(0, IncludeDirective.size(), IncludeDirective) != 0)
            throw EAssertionFailed("Unknown preprocessor command " + line + Where());
        std::string name = Trim(std::string_view(line).substr(IncludeDirective.size()));
        Include(name);
    }

    void Include(const std::string& name) {
        std::string key = IncludeKey(name);
        for (size_t i = 0; i < FSources.size(); ++i) {
            if (FSources[i].Key != key) continue;
            if (i + 1 == FSources.size())
                throw EAssertionFailed("Include cycle: " + Quote(name) + " includes itself");
            std::string chain;
            for (size_t j = i; j < FSources.size(); ++j) chain += Quote(FSources[j].Name) + " -> ";
            throw EAssertionFailed("Include cycle: " + chain + Quote(name));
        }
        // The input itself is not an include: only the files below it count towards the depth.
        if (static_cast<int>(FSources.size()) > MaxIncludeDepth)
            throw EAssertionFailed("Includes nested more than " + std::to_string(MaxIncludeDepth) +
                                   " deep at " + Quote(name));
        TSource source;
        source.Lines = LoadLinesFromFile(name);
        source.Name = name;
        source.Key = std::move(key);
        FSources.push_back(std::move(source));
        Count(FSources.back().Lines);
    }

    void EndBlock() {
        if (FBlocks.size() == 1) throw EAssertionFailed("Unbalanced \"end\"" + Where());
        std::string folded = ToCommaText(FBlocks.back());
        FBlocks.pop_back();
        Grow(folded.size() + 1);
        FBlocks.back().push_back(std::move(folded));
    }
};

} // namespace

void Preprocess(TStringList& lines, const std::string& fileName) {
    TPreprocessor preprocessor(std::move(lines.Lines), fileName);
    lines.Lines.clear();
    lines.Lines = preprocessor.Run();
}

std::vector<TScriptSection> SplitSections(const TStringList& lines) {
    std::vector<TScriptSection> sections;
    for (const std::string& line : lines.Lines) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        TScriptSection& section = sections.emplace_back();
        section.Number = static_cast<int>(sections.size());
        section.Keyword = LowerCase(line.substr(0, colon));
        section.Keys.SetCommaText(std::string_view(line).substr(colon + 1));
    }
    return sections;
}

std::string SectionPlace(const TScriptSection& section) {
    std::string place = "section " + IntToStr(section.Number) + " \"" + section.Keyword + "\"";
    const std::string name = section.Keys.Value("Name");
    if (!name.empty()) place += " (Name=" + name + ")";
    return place;
}
