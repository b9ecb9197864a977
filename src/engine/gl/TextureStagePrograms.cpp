/*
 * Turns the current fixed-function texture and fog state into a compact key, and that key into a
 * GLSL 1.20 program that is built once and cached. Use runs the sequence: ReadKey queries GL
 * through ReadStage for each unit, a linear search looks for an equal key, and Build compiles a
 * program on a miss. Texture matrices, generation planes and fog values stay out of the key
 * because the shaders read them from GL's built-in uniforms, so changing them needs no new
 * program. The current colour is uploaded on each successful Use. The queries act on the active
 * texture unit, which ReadKey switches and then restores.
 */
#include "engine/gl/TextureStagePrograms.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>

namespace {

// Equals the length of TKey::Stages, so ReadKey's range test also guards the array index.
constexpr int MaxStages = 4;
// Negative, so they cannot clash with unit numbers 0 to 3; -1 is left for a source that is not
// used.
constexpr int8_t Previous = -2, PrimaryColour = -3;

// 1 when the texture format has an alpha channel, 0 when it has none, -1 for a format the
// programs do not cover.
int AlphaChannel(GLint internal) {
    switch (internal) {
    case GL_RGB:
    case GL_RGB8:
    case GL_LUMINANCE:
    case GL_LUMINANCE8:
        return 0;
    case GL_RGBA:
    case GL_RGBA8:
    case GL_LUMINANCE_ALPHA:
    case GL_LUMINANCE8_ALPHA8:
    // Intensity is sampled into all four components, so it supplies alpha too.
    case GL_INTENSITY:
    case GL_INTENSITY8:
        return 1;
    default:
        return -1;
    }
}

// A combiner source as the key stores it; false for one the programs do not cover.
bool ReadSource(GLenum name, int unit, int units, int8_t& source) {
    GLint s = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, name, &s);
    if (s == GL_TEXTURE) {
        // Stored as the absolute unit number, so on unit 1 both GL_TEXTURE and GL_TEXTURE1 give 1
        // and share a program.
        source = static_cast<int8_t>(unit);
    } else if (s == GL_PREVIOUS) {
        source = Previous;
    } else if (s == GL_PRIMARY_COLOR) {
        source = PrimaryColour;
    } else if (s >= GL_TEXTURE0 && s < GL_TEXTURE0 + units) {
        source = static_cast<int8_t>(s - GL_TEXTURE0);
    } else {
        return false;
    }
    return true;
}

// Alpha operands are accepted for both channels, plain colour for the colour channel alone. The
// one-minus forms return false, as the generated expressions have no inversion.
bool ReadOperand(GLenum name, bool alphaChannel, uint8_t& operand) {
    GLint o = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, name, &o);
    if (o == GL_SRC_ALPHA) {
        operand = 1;
        return true;
    }
    operand = 0;
    return o == GL_SRC_COLOR && !alphaChannel;
}

// Fills the stage from the active unit's combiner, colour channel first. For a replace the second
// source and operand keep their defaults, so leftover GL state there cannot make two equal stages
// compare as different keys.
bool ReadCombine(TTextureStagePrograms::TStage& stage, int unit, int units) {
    static const GLenum functions[2] = {GL_COMBINE_RGB, GL_COMBINE_ALPHA};
    static const GLenum sources[2][2] = {{GL_SOURCE0_RGB, GL_SOURCE1_RGB},
                                         {GL_SOURCE0_ALPHA, GL_SOURCE1_ALPHA}};
    static const GLenum operands[2][2] = {{GL_OPERAND0_RGB, GL_OPERAND1_RGB},
                                          {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA}};
    static const GLenum scales[2] = {GL_RGB_SCALE, GL_ALPHA_SCALE};
    for (int ch = 0; ch < 2; ++ch) {
        GLint f = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, functions[ch], &f);
        if (f != GL_REPLACE && f != GL_MODULATE) return false;
        GLfloat scale = 1;
        glGetTexEnvfv(GL_TEXTURE_ENV, scales[ch], &scale);
        // The generated expression has no scale factor, so a scale of 2 or 4 must be declined.
        if (scale != 1) return false;
        stage.Function[ch] = f == GL_MODULATE ? 1 : 0;
        const int count = f == GL_MODULATE ? 2 : 1;
        for (int i = 0; i < count; ++i)
            if (!ReadSource(sources[ch][i], unit, units, stage.Source[ch][i]) ||
                !ReadOperand(operands[ch][i], ch == 1, stage.Operand[ch][i]))
                return false;
    }
    return true;
}

// Expects the unit to be active already. A unit without 2D texturing succeeds with its defaults
// untouched, and Sources then emits nothing for it.
bool ReadStage(TTextureStagePrograms::TStage& stage, int unit, int units) {
    if (glIsEnabled(GL_TEXTURE_1D) || glIsEnabled(GL_TEXTURE_3D) || glIsEnabled(GL_TEXTURE_CUBE_MAP))
        return false;
    if (!glIsEnabled(GL_TEXTURE_2D)) return true; // passes the previous colour on
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    if (!bound) return false;
    stage.Enabled = 1;
    // The shader fixes r at 0 and q at 1, so generated values for them would be lost.
    if (glIsEnabled(GL_TEXTURE_GEN_R) || glIsEnabled(GL_TEXTURE_GEN_Q)) return false;
    const bool genS = glIsEnabled(GL_TEXTURE_GEN_S), genT = glIsEnabled(GL_TEXTURE_GEN_T);
    // One vec2 varying carries both coordinates, so they must come from the same place.
    if (genS != genT) return false;
    if (genS) {
        GLint modeS = 0, modeT = 0;
        glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &modeS);
        glGetTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, &modeT);
        if (modeS != GL_OBJECT_LINEAR || modeT != GL_OBJECT_LINEAR) return false;
        stage.Generated = 1;
    }
    // The programs apply the texture matrix to (s, t, 0, 1) and take no projective divide.
    GLfloat m[16];
    glGetFloatv(GL_TEXTURE_MATRIX, m);
    // The matrix is column-major, so these four are its bottom row. With 0, 0, 0, 1 the resulting
    // q is 1 for every coordinate and dropping the divide changes nothing.
    if (m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1) return false;
    GLint internal = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    const int alpha = AlphaChannel(internal);
    if (alpha < 0) return false;
    stage.TexAlpha = static_cast<uint8_t>(alpha);
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    if (mode == GL_MODULATE) {
        stage.Combine = 0;
        return true;
    }
    if (mode == GL_REPLACE) {
        stage.Combine = 1;
        return true;
    }
    if (mode != GL_COMBINE) return false;
    stage.Combine = 2;
    return ReadCombine(stage, unit, units);
}

// Gives a vec3 for the colour channel and a float for alpha, so the two factors in Channel have
// matching types. Source 1 with the alpha operand becomes vec3(t1.a) in colour and t1.a in alpha.
std::string Operand(int8_t source, uint8_t operand, bool alphaChannel) {
    std::string value;
    if (source == Previous)
        value = "c";
    else if (source == PrimaryColour)
        value = "uPrimary";
    else
        value = "t" + std::to_string(source);
    if (alphaChannel) return value + ".a";
    return operand ? "vec3(" + value + ".a)" : value + ".rgb";
}

std::string Channel(const TTextureStagePrograms::TStage& s, int ch) {
    std::string e = Operand(s.Source[ch][0], s.Operand[ch][0], ch == 1);
    if (s.Function[ch]) e += " * " + Operand(s.Source[ch][1], s.Operand[ch][1], ch == 1);
    return e;
}

// Returns a shader the caller must delete, or 0 with the compiler's message in log, cut to 1023
// characters.
GLuint Compile(GLenum type, const std::string& source, std::string& log) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buffer[1024] = {};
        glGetShaderInfoLog(shader, sizeof buffer, nullptr, buffer);
        log = buffer;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

TTextureStagePrograms::~TTextureStagePrograms() {
    Clear();
}

void TTextureStagePrograms::Clear() {
    for (const TProgram& p : FPrograms)
        if (p.Name) glDeleteProgram(p.Name);
    FPrograms.clear();
    // The next Use asks for the GL version again, since another context may be current by then.
    FChecked = false;
}

// Expects a freshly constructed key: it writes just what it finds enabled and relies on defaults
// for the rest. On false the key may be partly filled and must be dropped.
bool TTextureStagePrograms::ReadKey(int units, TKey& key) const {
    if (units < 1 || units > MaxStages) return false;
    // The programs take one constant colour for the whole draw and add no secondary colour.
    if (glIsEnabled(GL_LIGHTING) || glIsEnabled(GL_COLOR_SUM)) return false;
    for (int i = 0; i < 6; ++i)
        if (glIsEnabled(GL_CLIP_PLANE0 + i)) return false;
    key.Units = static_cast<uint8_t>(units);
    if (glIsEnabled(GL_FOG)) {
        GLint mode = 0, source = 0;
        glGetIntegerv(GL_FOG_MODE, &mode);
        glGetIntegerv(GL_FOG_COORD_SRC, &source);
        if (mode != GL_LINEAR || source != GL_FRAGMENT_DEPTH) return false;
        key.Fog = 1;
    }
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    bool ok = true;
    for (int u = 0; u < units && ok; ++u) {
        glActiveTexture(GL_TEXTURE0 + u);
        ok = ReadStage(key.Stages[u], u, units);
    }
    // Restored before the result is tested, so a declined stage leaves the caller's active unit as
    // it was.
    glActiveTexture(static_cast<GLenum>(active));
    if (!ok) return false;
    // A combiner may only read the textures of units that have one.
    for (int u = 0; u < units; ++u)
        for (const auto& channel : key.Stages[u].Source)
            for (int8_t s : channel)
                if (s >= 0 && !key.Stages[s].Enabled) return false;
    return true;
}

void TTextureStagePrograms::Sources(const TKey& key, std::string& vertex, std::string& fragment) {
    // All units without generation share the single varying vCoord, which is declared when at
    // least one needs it.
    bool array = false;
    for (int u = 0; u < key.Units; ++u)
        if (key.Stages[u].Enabled && !key.Stages[u].Generated) array = true;
    std::string varyings;
    if (array) varyings += "varying vec2 vCoord;\n";
    for (int u = 0; u < key.Units; ++u)
        if (key.Stages[u].Enabled && key.Stages[u].Generated)
            varyings += "varying vec2 vGen" + std::to_string(u) + ";\n";
    if (key.Fog) varyings += "varying float vFogDepth;\n";

    // ftransform gives the same position as the fixed-function path, so depths agree when both
    // draw the same geometry.
    vertex = "#version 120\n" + varyings + "void main() {\n    gl_Position = ftransform();\n";
    if (array) vertex += "    vCoord = gl_MultiTexCoord0.xy;\n";
    for (int u = 0; u < key.Units; ++u)
        if (key.Stages[u].Enabled && key.Stages[u].Generated) {
            const std::string n = std::to_string(u);
            vertex += "    vGen" + n + " = vec2(dot(gl_ObjectPlaneS[" + n +
                      "], gl_Vertex), dot(gl_ObjectPlaneT[" + n + "], gl_Vertex));\n";
        }
    // Depth fog goes by the eye's distance along the view axis, as the fixed path's.
    if (key.Fog) vertex += "    vFogDepth = abs((gl_ModelViewMatrix * gl_Vertex).z);\n";
    vertex += "}\n";

    fragment = "#version 120\nuniform vec4 uPrimary;\n";
    for (int u = 0; u < key.Units; ++u)
        if (key.Stages[u].Enabled) fragment += "uniform sampler2D uTexture" + std::to_string(u) + ";\n";
    fragment += varyings + "void main() {\n";
    // Every enabled texture is sampled before any combining, because a stage may read the texture
    // of a later unit.
    for (int u = 0; u < key.Units; ++u) {
        const TStage& s = key.Stages[u];
        if (!s.Enabled) continue;
        const std::string n = std::to_string(u);
        const std::string coord = s.Generated ? "vGen" + n : "vCoord";
        fragment += "    vec4 t" + n + " = texture2D(uTexture" + n + ", (gl_TextureMatrix[" + n +
                    "] * vec4(" + coord + ", 0.0, 1.0)).xy);\n";
    }
    // The running colour starts as the primary colour, so "previous" on the first unit means just
    // that, and disabled units pass it on.
    fragment += "    vec4 c = uPrimary;\n";
    for (int u = 0; u < key.Units; ++u) {
        const TStage& s = key.Stages[u];
        if (!s.Enabled) continue;
        const std::string t = "t" + std::to_string(u);
        if (s.Combine == 0)
            fragment += "    c = c * " + t + ";\n";
        else if (s.Combine == 1)
            fragment +=
                "    c = vec4(" + t + ".rgb, " + (s.TexAlpha ? t + ".a" : std::string("c.a")) + ");\n";
        else
            fragment += "    c = vec4(" + Channel(s, 0) + ", " + Channel(s, 1) + ");\n";
    }
    // Fog comes after all stages and leaves alpha alone. gl_Fog.scale is 1 / (end - start): with
    // start 100, end 300 and depth 150 the factor is 150 / 200 = 0.75, so three quarters of the
    // surface colour remains.
    if (key.Fog)
        fragment += "    float f = clamp((gl_Fog.end - vFogDepth) * gl_Fog.scale, 0.0, 1.0);\n"
                    "    c.rgb = mix(gl_Fog.color.rgb, c.rgb, f);\n";
    fragment += "    gl_FragColor = c;\n}\n";
}

TTextureStagePrograms::TProgram& TTextureStagePrograms::Build(const TKey& key) {
    // Stored before compiling, so a failure is remembered with name 0 and the same key is neither
    // retried nor reported again. The returned reference holds until the cache next grows or is
    // cleared.
    FPrograms.push_back(TProgram{key, 0, -1});
    TProgram& p = FPrograms.back();
    std::string vertexSource, fragmentSource, log;
    Sources(key, vertexSource, fragmentSource);
    GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, log);
    // Skipped when the vertex shader failed, which keeps that error in log.
    GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, fragmentSource, log) : 0;
    if (vs && fs) {
        GLuint program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (ok) {
            p.Name = program;
        } else {
            char buffer[1024] = {};
            glGetProgramInfoLog(program, sizeof buffer, nullptr, buffer);
            log = buffer;
            glDeleteProgram(program);
        }
    }
    // A linked program keeps its attached shaders alive; GL frees them when the program is
    // deleted.
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    if (!p.Name) {
        std::fprintf(stderr,
                     "warning: the texture stages' GLSL program failed to build (%s); drawing with "
                     "the fixed-function path\n",
                     log.c_str());
        return p;
    }
    // Sampler uniforms are set on the program in use, so it is made current briefly. They persist
    // in the program, so this is done once per build.
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    glUseProgram(p.Name);
    for (int u = 0; u < key.Units; ++u) {
        const GLint location = glGetUniformLocation(p.Name, ("uTexture" + std::to_string(u)).c_str());
        // The location is -1 for a unit that is disabled or whose sampler the linker dropped.
        if (location >= 0) glUniform1i(location, u);
    }
    p.PrimaryColour = glGetUniformLocation(p.Name, "uPrimary");
    glUseProgram(static_cast<GLuint>(current));
    return p;
}

bool TTextureStagePrograms::Use(int units) {
    if (!Enabled) return false;
    if (!FChecked) {
        FChecked = true;
        // Version 2.0 is reported as 20. The answer is kept until Clear.
        FAvailable = epoxy_gl_version() >= 20;
    }
    if (!FAvailable) return false;
    TKey key;
    if (!ReadKey(units, key)) return false;
    auto it =
        std::find_if(FPrograms.begin(), FPrograms.end(), [&](const TProgram& p) { return p.Key == key; });
    TProgram& p = it != FPrograms.end() ? *it : Build(key);
    if (!p.Name) return false;
    glUseProgram(p.Name);
    if (p.PrimaryColour >= 0) {
        GLfloat c[4] = {1, 1, 1, 1};
        // Read at each call, so a colour set after Use has no effect until Use runs again.
        glGetFloatv(GL_CURRENT_COLOR, c);
        // Matches fixed-function clamping before texturing: a component of 1.5 counts as 1.
        for (GLfloat& v : c) v = std::clamp(v, 0.0f, 1.0f);
        glUniform4fv(p.PrimaryColour, 1, c);
    }
    return true;
}

// Binds program 0 rather than whichever program was current before Use, which is not saved.
void TTextureStagePrograms::Release() {
    glUseProgram(0);
}
