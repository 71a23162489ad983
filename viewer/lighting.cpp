// The lighting presets of F3 to F8.
#include <GL/gl.h>

#include <algorithm>
#include <iterator>

#include "viewer/keys.h"

namespace keys {

namespace {

// The colours F3 to F8 give GL_LIGHT0, red, green, blue, alpha. Lights are not
// clamped, so F7's 1000 washes the panorama out to white. Only the ambient and
// diffuse colours show: no material specular is ever set, so the default black
// one holds, and F3's colours are replaced before lighting is on again.
struct Preset {
    bool On;
    float Ambient[4];
    float Diffuse[4];
    float Specular[4];
};
constexpr Preset kPresets[] = {
    /* F3 */ {false, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    /* F4 */ {true, {0, 11, 0, 0}, {0, 100, 0, 0}, {0, 0, 0, 0}},
    /* F5 */ {true, {11, 0, 0, 0}, {100, 0, 0, 0}, {0, 0, 0, 0}},
    /* F6 */ {true, {0, 0, 25, 5}, {0, 0, 100, 5}, {0, 0, 0, 5}},
    /* F7 */ {true, {25, 52, 55, 255}, {1000, 1000, 1000, 1000}, {1000, 1000, 1000, 1000}},
    /* F8 */ {true, {0, 0, 0.8f, 0}, {0, 0, 0.8f, 0}, {0, 0, 0.8f, 0}},
};

// F8's front material ambient. It never shows: colour material, switched on
// right after it, takes the front ambient from the current colour.
constexpr float kF8MaterialAmbient[4] = {0, 1, 2, 3};

}  // namespace

void Lighting(int16_t KeyCode) {
    const Preset& preset = kPresets[KeyCode - vbKeyF3];
    // Every vector handed to GL is the whole of this one array of four.
    GLfloat LightValues[4] = {0, 0, 0, 0};
    auto set = [&](const float (&values)[4]) { std::copy(std::begin(values), std::end(values), LightValues); };

    for (GLenum capability : {GL_LIGHTING, GL_LIGHT0, GL_LIGHT1}) {
        if (preset.On)
            glEnable(capability);
        else
            glDisable(capability);
    }
    set(preset.Ambient);
    glLightfv(GL_LIGHT0, GL_AMBIENT, LightValues);
    set(preset.Diffuse);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, LightValues);
    set(preset.Specular);
    glLightfv(GL_LIGHT0, GL_SPECULAR, LightValues);

    if (KeyCode != vbKeyF8) return;
    // F8's further state stays until the program ends: F3 switches the lights
    // off and nothing else. Texturing and flat shading are already on from the
    // set-up and filled front faces are GL's default; F8 sets them anyway.
    set(kF8MaterialAmbient);
    glMaterialfv(GL_FRONT, GL_AMBIENT, LightValues);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    const GLfloat shininess = 128;
    glMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    glEnable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT, GL_FILL);
    glShadeModel(GL_FLAT);
    glEnable(GL_NORMALIZE);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
    glLineWidth(0.5f);
}

}  // namespace keys
