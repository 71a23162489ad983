// The sphere as OpenGL receives it, and how many frames and list builds each
// redraw costs, counted call by call on a form that is not loaded (no display,
// no context: the calls are recorded here and go nowhere).
//
// link-wrap: glNewList glEndList glClear glBegin glEnd glColor3f glTexCoord2f glVertex3f glCallList
// link-wrap: gluPerspective glViewport _ZN8platform11SwapBuffersEi
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/win.h"
#include "viewer/Form1.h"

namespace {

struct Vertex {
    float s, t;     // the texture point given just before it
    float x, y, z;
};
struct Strip {
    GLenum mode = 0;
    int colours = 0;
    float r = 0, g = 0, b = 0;
    std::vector<Vertex> vertices{};
};

struct Record {
    std::vector<std::string> calls;  // names in order, for the order of the big steps
    std::vector<Strip> strips;
    bool inStrip = false;
    float s = -1, t = -1;
    GLuint listName = 0;
    GLenum listMode = 0;
    GLbitfield cleared = 0;
    int swaps = 0, listsBuilt = 0, listsCalled = 0;
    GLuint calledList = 0;
    double fovy = 0, aspect = 0, zNear = 0, zFar = 0;
    GLsizei viewportW = -1, viewportH = -1;
} rec;

}  // namespace

extern "C" {
void __wrap_glNewList(GLuint list, GLenum mode) {
    rec.calls.push_back("NewList");
    rec.listName = list;
    rec.listMode = mode;
    ++rec.listsBuilt;
}
void __wrap_glEndList() { rec.calls.push_back("EndList"); }
void __wrap_glClear(GLbitfield mask) {
    rec.calls.push_back("Clear");
    rec.cleared = mask;
}
void __wrap_glBegin(GLenum mode) {
    rec.strips.push_back(Strip{mode});
    rec.inStrip = true;
}
void __wrap_glEnd() { rec.inStrip = false; }
void __wrap_glColor3f(GLfloat r, GLfloat g, GLfloat b) {
    if (!rec.inStrip) return;
    Strip& s = rec.strips.back();
    ++s.colours;
    s.r = r, s.g = g, s.b = b;
}
void __wrap_glTexCoord2f(GLfloat s, GLfloat t) { rec.s = s, rec.t = t; }
void __wrap_glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    if (rec.inStrip) rec.strips.back().vertices.push_back(Vertex{rec.s, rec.t, x, y, z});
    rec.s = rec.t = -1;  // every vertex must bring its own texture point
}
void __wrap_glCallList(GLuint list) {
    rec.calls.push_back("CallList");
    ++rec.listsCalled;
    rec.calledList = list;
}
void __wrap_gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    rec.calls.push_back("Perspective");
    rec.fovy = fovy, rec.aspect = aspect, rec.zNear = zNear, rec.zFar = zFar;
}
void __wrap_glViewport(GLint, GLint, GLsizei w, GLsizei h) {
    rec.calls.push_back("Viewport");
    rec.viewportW = w, rec.viewportH = h;
}
platform::BOOL __wrap__ZN8platform11SwapBuffersEi(platform::HDC) {
    rec.calls.push_back("Swap");
    ++rec.swaps;
    return 1;
}
}

namespace {

double Length(const Vertex& v) { return std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z); }

class Sphere : public ::testing::Test {
protected:
    void SetUp() override { rec = Record{}; }
    Form1 form;
};

TEST_F(Sphere, ThePaintHandlerCompilesTheClearAndThirtyTwoStripsIntoListOneAndPresentsOnce) {
    form.Picture1_Paint();
    EXPECT_EQ(rec.listName, 1u);
    EXPECT_EQ(rec.listMode, GLenum(GL_COMPILE_AND_EXECUTE));
    EXPECT_EQ(rec.cleared, GLbitfield(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"NewList", "Clear", "EndList", "Swap"}));
    EXPECT_EQ(form.FrameDrawn, 1);
    ASSERT_EQ(rec.strips.size(), 32u);
    for (const Strip& s : rec.strips) {
        EXPECT_EQ(s.mode, GLenum(GL_QUAD_STRIP));
        EXPECT_EQ(s.colours, 1);
        EXPECT_EQ(s.r, 1.0f);
        EXPECT_EQ(s.g, 1.0f);
        EXPECT_EQ(s.b, 1.0f);
        ASSERT_EQ(s.vertices.size(), 130u);
    }
}

TEST_F(Sphere, EveryVertexLiesOnTheSphereWithTheEquirectangularTexturePoint) {
    form.Objekt();
    ASSERT_EQ(rec.strips.size(), 32u);
    for (size_t i = 0; i < rec.strips.size(); ++i) {
        const auto& v = rec.strips[i].vertices;
        ASSERT_EQ(v.size(), 130u);
        for (size_t k = 0; k < v.size(); ++k) {
            int j = static_cast<int>(k / 2);
            bool upper = k % 2 == 0;  // the upper edge comes first
            SCOPED_TRACE("band " + std::to_string(i) + " column " + std::to_string(j));
            EXPECT_NEAR(Length(v[k]), 8000, 0.01);
            EXPECT_FLOAT_EQ(v[k].s, j / 64.0f);
            EXPECT_FLOAT_EQ(v[k].t, (i + (upper ? 1 : 0)) / 32.0f);
            // Latitude from t, longitude from s: the picture wraps without distortion.
            double lat = (v[k].t - 0.5) * M_PI, lon = v[k].s * 2 * M_PI;
            EXPECT_NEAR(v[k].y, 8000 * std::sin(lat), 0.05);
            EXPECT_NEAR(v[k].x, 8000 * std::cos(lat) * std::cos(lon), 0.05);
            EXPECT_NEAR(v[k].z, 8000 * std::cos(lat) * std::sin(lon), 0.05);
        }
    }
}

TEST_F(Sphere, TheSeamClosesAndThePolesMeet) {
    form.Objekt();
    ASSERT_EQ(rec.strips.size(), 32u);
    for (const Strip& s : rec.strips) {
        for (int edge = 0; edge < 2; ++edge) {
            const Vertex& first = s.vertices[edge];
            const Vertex& last = s.vertices[128 + edge];
            EXPECT_NEAR(first.x, last.x, 0.01);
            EXPECT_NEAR(first.y, last.y, 0.01);
            EXPECT_NEAR(first.z, last.z, 0.01);
            EXPECT_EQ(first.s, 0.0f);
            EXPECT_EQ(last.s, 1.0f);
        }
    }
    for (size_t k = 0; k < 130; ++k) {
        const Vertex& south = rec.strips.front().vertices[k];
        const Vertex& north = rec.strips.back().vertices[k];
        if (k % 2 == 1) {  // the lower edge of the first band
            EXPECT_NEAR(south.x, 0, 0.01);
            EXPECT_NEAR(south.y, -8000, 0.01);
            EXPECT_NEAR(south.z, 0, 0.01);
            EXPECT_EQ(south.t, 0.0f);
        } else {  // the upper edge of the last band
            EXPECT_NEAR(north.x, 0, 0.01);
            EXPECT_NEAR(north.y, 8000, 0.01);
            EXPECT_NEAR(north.z, 0, 0.01);
            EXPECT_EQ(north.t, 1.0f);
        }
    }
}

TEST_F(Sphere, EveryQuadWindsCounterclockwiseSeenFromInside) {
    form.Objekt();
    int faces = 0;
    for (const Strip& s : rec.strips) {
        for (size_t q = 0; q + 3 < s.vertices.size(); q += 2) {
            // Quad q of a strip: v0 v1 v3 v2. A pole quad is a triangle; take
            // the corner that is not the pole.
            const Vertex* v[4] = {&s.vertices[q], &s.vertices[q + 1], &s.vertices[q + 3], &s.vertices[q + 2]};
            double cx = 0, cy = 0, cz = 0;
            for (auto* p : v) cx += p->x / 4, cy += p->y / 4, cz += p->z / 4;
            double nx = 0, ny = 0, nz = 0;  // Newell's normal of the polygon
            for (int a = 0; a < 4; ++a) {
                const Vertex& p = *v[a];
                const Vertex& n = *v[(a + 1) % 4];
                nx += (double(p.y) - n.y) * (double(p.z) + n.z);
                ny += (double(p.z) - n.z) * (double(p.x) + n.x);
                nz += (double(p.x) - n.x) * (double(p.y) + n.y);
            }
            // Counterclockwise for an eye at the centre: the normal faces it.
            EXPECT_LT(nx * cx + ny * cy + nz * cz, 0);
            ++faces;
        }
    }
    EXPECT_EQ(faces, 32 * 64);
}

TEST_F(Sphere, AFullRedrawPresentsTwoFramesAndBuildsListOneTwiceAQuickRedrawOneFrameAndNoList) {
    form.FieldOfView = 100;
    form.FullRedraw();
    EXPECT_EQ(rec.swaps, 2);
    EXPECT_EQ(rec.listsBuilt, 2);
    EXPECT_EQ(rec.listsCalled, 0);
    // The first frame still has the old projection; the second the new one.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"NewList", "Clear", "EndList", "Swap", "Viewport", "Perspective",
                                                   "NewList", "Clear", "EndList", "Swap"}));

    rec = Record{};
    form.RedrawFromList();
    EXPECT_EQ(rec.swaps, 1);
    EXPECT_EQ(rec.listsBuilt, 0);
    EXPECT_TRUE(rec.strips.empty());
    EXPECT_EQ(rec.listsCalled, 1);
    EXPECT_EQ(rec.calledList, 1u);
}

TEST_F(Sphere, TheProjectionTakesTheFieldOfViewAndTheAspectOfPicture1OrOneWhileItHasNoHeight) {
    struct Case {
        int fieldOfView;
        float width, height;
        double aspect;
    } cases[] = {{84, 1024, 768, 1024.0 / 768.0}, {100, 1920, 1080, 1920.0 / 1080.0}, {100, 1024, 0, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        rec = Record{};
        form.FieldOfView = c.fieldOfView;
        form.Picture1.SetWidth(c.width);
        form.Picture1.SetHeight(c.height);
        form.Pohled();
        EXPECT_EQ(rec.fovy, c.fieldOfView);
        EXPECT_DOUBLE_EQ(rec.aspect, c.aspect);
        EXPECT_EQ(rec.zNear, 1);
        EXPECT_EQ(rec.zFar, 100000);
        EXPECT_EQ(rec.viewportW, c.width);
        EXPECT_EQ(rec.viewportH, c.height);
    }
}

}  // namespace
