/*
 * Parses a whole text by recursive descent into a tree of values held by copy, so the result
 * outlives both reader and text. Parse starts Value, which picks a branch by the first non-blank
 * character and calls itself for members and elements. The methods share one position, FAt, which
 * moves only forward. Malformed input surfaces as a standard exception rather than a partial tree.
 */
#pragma once
// A small JSON reader for the tests of the headless report: objects, arrays, strings,
// numbers, true, false and null.

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct TJson {
    enum TKind { Null, Bool, Number, String, Array, Object } Kind = Null;
    // Only the member matching Kind is filled; the others keep their defaults, so reading S of a
    // number gives an empty string instead of an error.
    bool B = false;
    double N = 0;
    std::string S;
    std::vector<TJson> A;
    std::map<std::string, TJson> O;

    // Throws on an absent key, and on any value that isn't an object, since O is then empty.
    const TJson& operator[](const std::string& key) const {
        auto it = O.find(key);
        if (it == O.end()) throw std::runtime_error("no key " + key);
        return it->second;
    }
    const TJson& operator[](size_t i) const { return A.at(i); }
    bool Has(const std::string& key) const { return O.count(key) != 0; }
    // Strings, numbers, booleans and null give 0, because their O stays empty.
    size_t Size() const { return Kind == Array ? A.size() : O.size(); }
};

class TJsonReader {
public:
    static TJson Parse(const std::string& text) {
        TJsonReader reader(text);
        TJson value = reader.Value();
        reader.Blanks();
        if (reader.FAt != text.size()) throw std::runtime_error("trailing text");
        return value;
    }

private:
    explicit TJsonReader(const std::string& text) : FText(text) {}
    void Blanks() {
        while (FAt < FText.size() && std::isspace(static_cast<unsigned char>(FText[FAt]))) ++FAt;
    }
    // Skips blanks and peeks: the character stays unread, so callers advance FAt themselves.
    char Next() {
        Blanks();
        if (FAt >= FText.size()) throw std::runtime_error("unexpected end");
        return FText[FAt];
    }
    void Expect(char c) {
        if (Next() != c)
            throw std::runtime_error(std::string("expected ") + c + " at " + std::to_string(FAt));
        ++FAt;
    }
    std::string Str() {
        Expect('"');
        std::string out;
        // Reads FText directly instead of through Next, which would drop blanks inside the string.
        // An unterminated string makes at() throw.
        while (FText.at(FAt) != '"') {
            char c = FText[FAt++];
            if (c == '\\') {
                char e = FText.at(FAt++);
                if (e == 'u') {
                    out += static_cast<char>(std::stoi(FText.substr(FAt, 4), nullptr, 16));
                    FAt += 4;
                } else {
                    out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                }
            } else {
                out += c;
            }
        }
        ++FAt;
        return out;
    }
    TJson Value() {
        TJson v;
        char c = Next();
        if (c == '{') {
            v.Kind = TJson::Object;
            ++FAt;
            if (Next() == '}') {
                ++FAt;
                return v;
            }
            for (;;) {
                std::string key = Str();
                Expect(':');
                // A repeated key keeps its last value.
                v.O[key] = Value();
                if (Next() == ',') {
                    ++FAt;
                    continue;
                }
                Expect('}');
                return v;
            }
        }
        if (c == '[') {
            v.Kind = TJson::Array;
            ++FAt;
            if (Next() == ']') {
                ++FAt;
                return v;
            }
            for (;;) {
                // After a comma another value must follow: "[1,]" reaches the number branch with
                // "]" and stod throws.
                v.A.push_back(Value());
                if (Next() == ',') {
                    ++FAt;
                    continue;
                }
                Expect(']');
                return v;
            }
        }
        if (c == '"') {
            v.Kind = TJson::String;
            v.S = Str();
            return v;
        }
        for (const char* word : {"true", "false", "null"})
            if (FText.compare(FAt, std::char_traits<char>::length(word), word) == 0) {
                FAt += std::char_traits<char>::length(word);
                v.Kind = word[0] == 'n' ? TJson::Null : TJson::Bool;
                v.B = word[0] == 't';
                return v;
            }
        size_t used = 0;
        v.Kind = TJson::Number;
        // Copies at most 40 characters, not the whole remaining text. For "300,", stod stops at
        // the comma and used is 3, leaving FAt on it.
        v.N = std::stod(FText.substr(FAt, 40), &used);
        FAt += used;
        return v;
    }
    const std::string& FText;
    size_t FAt = 0;
};
