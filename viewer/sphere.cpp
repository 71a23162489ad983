// The view: the panorama on the inside of a sphere of radius 8000 around the
// origin, seen from the eye at (0, 0, 18). Turning and scaling act on the
// sphere (model-view); the field of view acts on the projection, which also
// carries the look-at. The camera itself never moves.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "platform/failure.h"
#include "platform/numbers.h"
#include "platform/win.h"
#include "viewer/Form1.h"

using namespace platform;

namespace {

// Fifteen significant digits, as every angle of the sphere has always used.
constexpr double PI = 3.14159265358979;
constexpr GLuint kSphereList = 1;

// One vertex of the sphere at latitude a and longitude b (radians) with its
// texture point: the point on the unit sphere, times the radius 80, times 100.
void SphereVertex(double a, double b, double s, double t) {
    double ex = std::cos(a) * std::cos(b);
    double ey = std::sin(a);
    double ez = std::cos(a) * std::sin(b);
    double px = 80 * ex, py = 80 * ey, pz = 80 * ez;
    glTexCoord2f(CSng(s), CSng(t));
    glVertex3f(CSng(100 * px), CSng(100 * py), CSng(100 * pz));
}

// Rotation about x, then y, then z, then the uniform scale: a sphere point is
// scaled first and tilted last, so the view never rolls.
void LoadModelView(const Form1& f) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(f.RotX, 1, 0, 0);
    glRotatef(f.RotY, 0, 1, 0);
    glRotatef(f.RotZ, 0, 0, 1);
    glScalef(f.ZoomScale, f.ZoomScale, f.ZoomScale);
}

}  // namespace

// 32 bands from the south pole up, each a quad strip of 65 vertex pairs;
// column 64 falls on column 0 and closes the seam at s = 1 against s = 0.
// Texture: s = longitude / 2 pi from +x towards +z, t = 0 at the south pole.
void Form1::Objekt() {
    // The bound is not whole (31.90...): the bands are i = 0 to 31.
    for (double i = 0; i <= 64.0 / 2 - 2 * PI / 64; i += 1) {
        double a0 = i * (2 * PI) / 64 - PI / 2;
        double a1 = (i + 1) * (2 * PI) / 64 - PI / 2;
        glBegin(GL_QUAD_STRIP);
        glColor3f(1, 1, 1);
        for (int j = 0; j <= 64; ++j) {
            double b = j * (2 * PI) / 64;
            SphereVertex(a1, b, j / 64.0, 2 * (i + 1) / 64);  // upper edge first
            SphereVertex(a0, b, j / 64.0, 2 * i / 64);
        }
        glEnd();
    }
}

// Compiles the clear and the sphere into list 1 while drawing them, and
// presents the frame under whatever matrices and viewport are in force.
void Form1::Picture1_Paint() {
    glNewList(kSphereList, GL_COMPILE_AND_EXECUTE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Objekt();
    glEndList();
    FrameDrawn = 1;
    ResumeNext([&] { SwapBuffers(Picture1.hDC()); });
}

void Form1::otoc() {
    LoadModelView(*this);
    Picture1_Paint();
}

// Leaves the matrix mode at GL_PROJECTION; whoever sets the model-view next
// selects it first.
void Form1::Pohled() {
    glViewport(0, 0, CLng(Picture1.ScaleWidth()), CLng(Picture1.ScaleHeight()));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    kamera();
}

void Form1::kamera() {
    // While Picture1 has no height (the start-up sizes the form to 0 before it
    // covers the screen) the aspect has no finite value; 1 keeps the
    // projection finite until the next full redraw sets it from the real size.
    double height = Picture1.ScaleHeight();
    double aspect = height > 0 ? Picture1.ScaleWidth() / height : 1.0;
    gluPerspective(FieldOfView, aspect, 1, 100000);
    gluLookAt(EyeX, EyeY, EyeZ, CenterX, CenterY, CenterZ, 0, 1, 0);
}

void Form1::RedrawFromList() {
    LoadModelView(*this);
    glCallList(kSphereList);
    FrameDrawn = 1;
    SwapBuffers(Picture1.hDC());
}

// The first frame shows the new model-view under the old projection, the
// second shows everything new: two frames, the sphere computed twice.
void Form1::FullRedraw() {
    otoc();
    Pohled();
    Picture1_Paint();
}
