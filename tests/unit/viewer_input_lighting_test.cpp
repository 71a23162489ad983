// The GL calls of the lighting presets F3 to F8, in order, with the exact
// four values each light and material call is given.
// link-wrap: glEnable glDisable glLightfv glMaterialfv glColorMaterial glPolygonMode glShadeModel glBlendFunc glHint glLineWidth
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "viewer/keys.h"

namespace {
// Each wrapped GL call appends one line here, in call order; each test clears it before pressing a
// key, so it then holds only that key's calls.
std::vector<std::string> calls;

// Turns the enums the presets use into short names so that expected lines read like the calls. Any
// other value prints as its decimal number, so an unexpected enum still shows in a failure message
// instead of matching by accident.
std::string Name(GLenum e) {
    switch (e) {
    case GL_LIGHTING: return "LIGHTING";
    case GL_LIGHT0: return "LIGHT0";
    case GL_LIGHT1: return "LIGHT1";
    case GL_AMBIENT: return "AMBIENT";
    case GL_DIFFUSE: return "DIFFUSE";
    case GL_SPECULAR: return "SPECULAR";
    case GL_SHININESS: return "SHININESS";
    case GL_FRONT: return "FRONT";
    case GL_FRONT_AND_BACK: return "FRONT_AND_BACK";
    case GL_AMBIENT_AND_DIFFUSE: return "AMBIENT_AND_DIFFUSE";
    case GL_COLOR_MATERIAL: return "COLOR_MATERIAL";
    case GL_TEXTURE_2D: return "TEXTURE_2D";
    case GL_FILL: return "FILL";
    case GL_FLAT: return "FLAT";
    case GL_NORMALIZE: return "NORMALIZE";
    case GL_LINE_SMOOTH: return "LINE_SMOOTH";
    case GL_BLEND: return "BLEND";
    case GL_SRC_ALPHA: return "SRC_ALPHA";
    case GL_ONE_MINUS_SRC_ALPHA: return "ONE_MINUS_SRC_ALPHA";
    case GL_LINE_SMOOTH_HINT: return "LINE_SMOOTH_HINT";
    case GL_DONT_CARE: return "DONT_CARE";
    default: return std::to_string(e);
    }
}
std::string Vector(const GLfloat* v, int n) {
    std::ostringstream s;
    for (int i = 0; i < n; ++i) s << (i ? " " : "") << v[i];
    return s.str();
}
}  // namespace

extern "C" {
// With the linker's wrap option named at the top of the file, calls to the GL function from the
// viewer code arrive here. Each wrapper records one line and draws nothing.
void __wrap_glEnable(GLenum cap) { calls.push_back("enable " + Name(cap)); }
void __wrap_glDisable(GLenum cap) { calls.push_back("disable " + Name(cap)); }
void __wrap_glLightfv(GLenum light, GLenum pname, const GLfloat* params) {
    // Four values are always read, because each light parameter the presets set (ambient, diffuse,
    // specular) is a four-component colour.
    calls.push_back("light " + Name(light) + " " + Name(pname) + " " + Vector(params, 4));
}
void __wrap_glMaterialfv(GLenum face, GLenum pname, const GLfloat* params) {
    // Shininess is a single float, so only one value is read for it. Every other material
    // parameter gets four, as in "material FRONT AMBIENT 0 1 2 3".
    calls.push_back("material " + Name(face) + " " + Name(pname) + " " +
                    Vector(params, pname == GL_SHININESS ? 1 : 4));
}
void __wrap_glColorMaterial(GLenum face, GLenum mode) {
    calls.push_back("colormaterial " + Name(face) + " " + Name(mode));
}
void __wrap_glPolygonMode(GLenum face, GLenum mode) { calls.push_back("polygonmode " + Name(face) + " " + Name(mode)); }
void __wrap_glShadeModel(GLenum mode) { calls.push_back("shademodel " + Name(mode)); }
void __wrap_glBlendFunc(GLenum s, GLenum d) { calls.push_back("blendfunc " + Name(s) + " " + Name(d)); }
void __wrap_glHint(GLenum target, GLenum mode) { calls.push_back("hint " + Name(target) + " " + Name(mode)); }
// Passes the address of the local width so that the same formatter prints the one value, for
// example 0.5 as "0.5".
void __wrap_glLineWidth(GLfloat width) { calls.push_back("linewidth " + Vector(&width, 1)); }
}

namespace {

// Builds the six lines every preset begins with: the verb applied to lighting, light 0 and light
// 1, then light 0's ambient, diffuse and specular colours in that order. For example,
// Lights("disable", ...) starts with "disable LIGHTING" and ends with "light LIGHT0 SPECULAR 0 0 0
// 0". Light 1 is switched but never given a colour here.
std::vector<std::string> Lights(const char* onOff, const char* ambient, const char* diffuse, const char* specular) {
    std::string s = onOff;
    return {s + " LIGHTING", s + " LIGHT0", s + " LIGHT1",
            std::string("light LIGHT0 AMBIENT ") + ambient, std::string("light LIGHT0 DIFFUSE ") + diffuse,
            std::string("light LIGHT0 SPECULAR ") + specular};
}

TEST(LightingPresets, EachKeySwitchesTheLightsAndGivesLight0ItsThreeColours) {
    struct Case {
        int16_t key;
        std::vector<std::string> calls;
    } cases[] = {
        {keys::vbKeyF3, Lights("disable", "0 0 0 0", "0 0 0 0", "0 0 0 0")},
        {keys::vbKeyF4, Lights("enable", "0 11 0 0", "0 100 0 0", "0 0 0 0")},
        {keys::vbKeyF5, Lights("enable", "11 0 0 0", "100 0 0 0", "0 0 0 0")},
        {keys::vbKeyF6, Lights("enable", "0 0 25 5", "0 0 100 5", "0 0 0 5")},
        {keys::vbKeyF7, Lights("enable", "25 52 55 255", "1000 1000 1000 1000", "1000 1000 1000 1000")},
    };
    for (const Case& c : cases) {
        calls.clear();
        // The whole recorded vector is compared, so any extra GL call from F3 to F7, or a
        // different order, fails the case.
        keys::Lighting(c.key);
        // Streaming the key names the failing case in the message.
        EXPECT_EQ(calls, c.calls) << c.key;
    }
}

TEST(LightingPresets, F8AddsColourMaterialBlendingAndLineState) {
    calls.clear();
    keys::Lighting(keys::vbKeyF8);
    // F8 starts with the same six calls as the other presets, and the fourteen state changes below
    // must follow in exactly this order.
    std::vector<std::string> expected = Lights("enable", "0 0 0.8 0", "0 0 0.8 0", "0 0 0.8 0");
    expected.insert(expected.end(), {
        "material FRONT AMBIENT 0 1 2 3",
        "enable COLOR_MATERIAL",
        "colormaterial FRONT_AND_BACK AMBIENT_AND_DIFFUSE",
        "material FRONT SHININESS 128",
        "enable TEXTURE_2D",
        "polygonmode FRONT FILL",
        "shademodel FLAT",
        "enable NORMALIZE",
        "enable LINE_SMOOTH",
        "enable BLEND",
        "blendfunc SRC_ALPHA ONE_MINUS_SRC_ALPHA",
        "hint LINE_SMOOTH_HINT DONT_CARE",
        "linewidth 0.5",
    });
    EXPECT_EQ(calls, expected);
}

}  // namespace
