// The shader device's own parts (keys from states, every kind of program compiling on core and ES,
// the program cache, texel repacking, the backend choice), and the drawing it must do as the
// compatibility device does beyond the common pixel cases: alpha test, stage operations, two
// stages, lighting without lights, texels of every format, on every backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "platform/api/d3d8.h"
#include "platform/gl/gl_caps.h"
#include "platform/gl/gl_context.h"
#include "platform/gl/gl_device.h"
#include "platform/gl/gl_frame_reader.h"
#include "platform/gl/gl_profile.h"
#include "platform/gl/gl_resources.h"
#include "platform/gl/gl_shader_key.h"
#include "platform/gl/gl_shader_programs.h"
#include "platform/gl/gl_shader_source.h"
#include "platform/gl/gl_state.h"
#include "platform/testing/gl_error_log.h"
#include "platform/testing/gl_state_query.h"
#include "platform/testing/headless_device.h"

namespace {

// The first tests work on the parts directly: States yields keys, keys go to GlProgramCache and
// ShaderSourceOf, raw GL calls look behind GlStateCache, and bytes go through RepackTexels. The
// later ones draw through a Direct3D device and read pixels back; the ShaderDrawing fixture runs
// its tests once for each of three profiles, and the tests after it build their own devices to
// compare profiles, heights and fallbacks. GL calls need a current context, so a device is made
// before the caches and raw calls that rely on it. Where a profile has no device, its checks are
// skipped or passed over.
constexpr UINT W = 32, H = 16;

struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float tu, tv;
};

struct SceneVertex {
    float x, y, z, nx, ny, nz;
    D3DCOLOR diffuse;
    float tu, tv;
};

// ---- keys ----

struct States {
    // The states ShaderKeyOf reads, starting with lighting off, stage 0 modulating its texture and
    // the later stages disabled. A test changes the states it is about and compares keys, so two
    // sets differ only where the test made them differ.
    DWORD render[256] = {};
    DWORD stage[kGlShaderStages][32] = {};
    bool textured[kGlShaderStages] = {};
    States() {
        render[D3DRS_LIGHTING] = FALSE;
        render[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
        for (int i = 0; i < kGlShaderStages; ++i) {
            stage[i][D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
            stage[i][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
            stage[i][D3DTSS_COLORARG2] = D3DTA_CURRENT;
            stage[i][D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
            stage[i][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
            stage[i][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        }
        textured[0] = true;
    }
    GlShaderKey Key(DWORD fvf = 0x152) const {
        // ShaderKeyOf takes one pointer for each stage, so the rows of the two-dimensional array
        // are listed first.
        const DWORD* stages[kGlShaderStages];
        for (int i = 0; i < kGlShaderStages; ++i) stages[i] = stage[i];
        return ShaderKeyOf(render, stages, textured, fvf);
    }
};

TEST(ShaderKey, EqualEffectsGiveEqualKeysAndStagesRunOnlyWithATextureAfterEnabledOnes) {
    // Both sets pick the texture, one as argument 1 and the other as argument 2, and the arguments
    // they ignore differ. The key has to drop such differences, or the cache would build one
    // program twice.
    States selectTexture;
    selectTexture.stage[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
    States selectTextureAsSecond = selectTexture;
    selectTextureAsSecond.stage[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG2;
    selectTextureAsSecond.stage[0][D3DTSS_COLORARG2] = D3DTA_TEXTURE;
    selectTextureAsSecond.stage[0][D3DTSS_COLORARG1] = D3DTA_DIFFUSE;
    EXPECT_EQ(selectTexture.Key(), selectTextureAsSecond.Key());
    EXPECT_NE(selectTexture.Key(), States().Key());

    // Without a texture stage 0 passes the diffuse colour on whatever its operation: the same
    // program as a disabled stage 0.
    States untextured = States(), disabled = States();
    // The two reach the same effect by different ways: this one keeps its modulate operation and
    // loses the texture, the other keeps the texture and loses the operation.
    untextured.textured[0] = false;
    disabled.stage[0][D3DTSS_COLOROP] = D3DTOP_DISABLE;
    EXPECT_FALSE(untextured.Key().stages[0].runs);
    EXPECT_EQ(untextured.Key(), disabled.Key());

    // A textured stage 1 runs after an enabled stage 0, textured or not; never after a disabled one.
    States second = untextured;
    second.stage[1][D3DTSS_COLOROP] = D3DTOP_MODULATE;
    second.textured[1] = true;
    EXPECT_TRUE(second.Key().stages[1].runs);
    // Only the operation of stage 0 changes here, and that alone has to end the chain before stage
    // 1, although stage 1 keeps its texture.
    second.stage[0][D3DTSS_COLOROP] = D3DTOP_DISABLE;
    EXPECT_FALSE(second.Key().stages[1].runs);

    // Screen vertices are never lit; the alpha test keys only a function that can fail.
    States lit;
    lit.render[D3DRS_LIGHTING] = TRUE;
    EXPECT_TRUE(lit.Key(0x152).lit);
    EXPECT_FALSE(lit.Key(0x144).lit);
    EXPECT_TRUE(lit.Key(0x144).screen);
    States alpha;
    alpha.render[D3DRS_ALPHATESTENABLE] = TRUE;
    for (DWORD func : {DWORD(0), DWORD(D3DCMP_ALWAYS)}) {
        // 0 is no Direct3D comparison and ALWAYS cannot fail, so with the test enabled both still
        // have to give the key of no test.
        alpha.render[D3DRS_ALPHAFUNC] = func;
        EXPECT_EQ(alpha.Key().alphaTest, 0) << func;
    }
    alpha.render[D3DRS_ALPHAFUNC] = D3DCMP_GREATER;
    EXPECT_EQ(alpha.Key().alphaTest, D3DCMP_GREATER);
    // The function is still GREATER; the enable state alone has to bring the key back to 0.
    alpha.render[D3DRS_ALPHATESTENABLE] = FALSE;
    EXPECT_EQ(alpha.Key().alphaTest, 0);
}

// ---- programs ----

// Every operation with every argument, in both parts of a stage, on eight stages, with every
// vertex kind, shading and alpha test: all compile and link on core and ES, and a key asked for
// again gets its program back.
TEST(ShaderPrograms, EveryKindOfKeyBuildsOnCoreAndEsAndIsMadeOnce) {
    std::vector<GlShaderKey> keys;
    const GlStageOp ops[] = {GlStageOp::Replace, GlStageOp::Modulate, GlStageOp::Add, GlStageOp::AddSigned,
                             GlStageOp::Subtract};
    const GlStageArg args[] = {GlStageArg::Diffuse, GlStageArg::Current, GlStageArg::Texture, GlStageArg::Factor};
    for (GlStageOp op : ops)
        for (GlStageArg a : args)
            for (GlStageArg b : args) {
                GlShaderKey k;
                // The second pair of arguments is the first one swapped, so the two parts of the
                // stage differ whenever a and b do. 5 operations with 4 x 4 arguments give 80
                // keys.
                k.stages[0] = {true, op, op, a, b, b, a};
                keys.push_back(k);
            }
    GlShaderKey all;
    for (int i = 0; i < kGlShaderStages; ++i)
        all.stages[i] = {true,
                         GlStageOp::Modulate,
                         GlStageOp::Add,
                         GlStageArg::Texture,
                         GlStageArg::Current,
                         GlStageArg::Texture,
                         GlStageArg::Current};
    // 2 x 2 x 2 x 8 = 64 keys. An alpha value of 0 is no test and 1 to 7 are the comparisons below
    // D3DCMP_ALWAYS, which is 8. Screen vertices with lighting are built as well, though the key
    // test above expects ShaderKeyOf to keep the two apart.
    for (bool screen : {false, true})
        for (bool lit : {false, true})
            for (bool flat : {false, true})
                for (uint8_t alpha = 0; alpha < D3DCMP_ALWAYS; ++alpha) {
                    GlShaderKey k = all;
                    k.screen = screen, k.lit = lit, k.flat = flat, k.alphaTest = alpha;
                    keys.push_back(k);
                }
    for (GlProfile profile : {GlProfile::Core, GlProfile::Es}) {
        SCOPED_TRACE(GlProfileName(profile));
        auto h = CreateHeadlessDevice(8, 8, D3DDEVTYPE_HAL, profile);  // its context is current
        if (!h->ok()) GTEST_SKIP() << h->error;
        for (bool zeroToOne : {false, true}) {
            GlProgramCache cache(profile, zeroToOne);
            std::set<GLuint> names;
            for (const GlShaderKey& k : keys) {
                GlProgram* p = cache.Get(k);
                // A program that could not be made stops the test here, before its name is read.
                ASSERT_NE(p, nullptr);
                names.insert(p->name);
            }
            // Counting against a set keeps the expectation right even if the loops above yield a
            // key twice.
            std::set<GlShaderKey> distinct(keys.begin(), keys.end());
            EXPECT_EQ(cache.Count(), distinct.size());
            // As many GL names as keys means that no two different keys were handed the same
            // program.
            EXPECT_EQ(names.size(), distinct.size());
            EXPECT_EQ(cache.Get(keys.front())->name, cache.Get(keys.front())->name);
            EXPECT_EQ(cache.Count(), distinct.size()) << "asked again, nothing new is made";
            // The programs live in the context of h, so they are released while it still exists.
            cache.Release();
        }
    }
}

// The templates and the #define lines written from a key name the same switches: a name misspelt
// on either side would still compile, as another variant.
TEST(ShaderSource, EverySwitchAKeyWritesIsReadByTheTemplatesAndEveryOneTheyTestIsWritten) {
    GlShaderKey key;  // every switch on
    key.screen = key.lit = key.flat = true;
    key.alphaTest = D3DCMP_GREATER;
    // Each stage uses the four argument kinds once and a different operation in each part, so
    // whatever the source writes for any of them is part of the check.
    for (GlStageKey& st : key.stages)
        st = {true,
              GlStageOp::Modulate,
              GlStageOp::Add,
              GlStageArg::Texture,
              GlStageArg::Factor,
              GlStageArg::Diffuse,
              GlStageArg::Current};
    // The identifiers of each line: the names #define gives, those #if-style lines test, all of them.
    struct Names {
        std::set<std::string> defined, tested, used;
    };
    // Splits the text into lines and each line into identifiers; digits, operators and spaces only
    // separate them. From a line such as #if defined(A) && B, tested gains A and B, because the
    // directive is words[0] and the word defined is passed over. A #define adds only its name to
    // defined, while its value counts as used like the other words.
    auto namesOf = [](const std::string& text) {
        Names n;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::vector<std::string> words;
            for (size_t i = start; i < end;) {
                if (std::isalpha(uint8_t(text[i])) || text[i] == '_') {
                    size_t w = i;
                    while (i < end && (std::isalnum(uint8_t(text[i])) || text[i] == '_')) ++i;
                    words.push_back(text.substr(w, i - w));
                } else {
                    ++i;
                }
            }
            n.used.insert(words.begin(), words.end());
            // A directive counts only when its # stands in the first column of the line.
            bool directive = text[start] == '#' && !words.empty();
            if (directive && words[0] == "define" && words.size() > 1) n.defined.insert(words[1]);
            if (directive && (words[0] == "ifdef" || words[0] == "ifndef" || words[0] == "if" || words[0] == "elif"))
                for (size_t k = 1; k < words.size(); ++k)
                    if (words[k] != "defined") n.tested.insert(words[k]);
            // Steps over the newline. After a last line without one, start lies beyond the text
            // and the loop ends.
            start = end + 1;
        }
        return n;
    };
    for (GlProfile profile : {GlProfile::Core, GlProfile::Es}) {
        GlShaderSource s = ShaderSourceOf(key, profile, true);
        // The version line and the key's #define lines come first in both shaders; the templates follow.
        size_t lines = 0;
        // lines is an offset in bytes, not a count: it moves past each opening line of these three
        // kinds and stops at the first line of another kind.
        while (s.vertex.compare(lines, 8, "#version") == 0 || s.vertex.compare(lines, 9, "precision") == 0 ||
               s.vertex.compare(lines, 8, "#define ") == 0)
            lines = s.vertex.find('\n', lines) + 1;
        std::string written = s.vertex.substr(0, lines);
        ASSERT_EQ(s.fragment.substr(0, lines), written);
        std::string templates = s.vertex.substr(lines) + s.fragment.substr(lines);
        // The two texts are parsed apart because a switch would otherwise count as read through
        // its own #define line.
        Names switches = namesOf(written), read = namesOf(templates);
        // Keeps the loops below from passing on nothing: if the split had found no #define lines,
        // there would be no names to complain about. One switch of the vertex kind and one of the
        // last stage have to be present.
        EXPECT_EQ(switches.defined.count("SCREEN") + switches.defined.count("STAGE7_ALPHA"), 2u) << written;
        for (const std::string& name : switches.defined)
            EXPECT_TRUE(read.used.count(name)) << name << " is read nowhere";
        // A name that the templates define for themselves counts as written too.
        for (const std::string& name : read.tested)
            EXPECT_TRUE(switches.defined.count(name) || read.defined.count(name))
                << name << " is tested but never written";
    }
}

// The program and vertex attribute state goes through the state cache like the rest: a value set
// again is filtered out, and a deleted buffer's name is pointed at again.
TEST(ShaderStateCache, ProgramsAndAttributesAreFilteredUntilTheirBufferGoes) {
    auto h = CreateHeadlessDevice(8, 8, D3DDEVTYPE_HAL, GlProfile::Core);
    if (!h->ok()) GTEST_SKIP() << h->error;
    GlStateCache cache;
    // The cache is made by hand next to the device's own, so the test decides what it has
    // recorded.
    cache.Init(false, 1, GlProfile::Core);
    GLuint vao = 0, buffer = 0;
    // A core context has no default vertex array, so one must be bound before attribute pointers
    // can be set.
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &buffer);
    cache.BindVertexArray(vao);
    cache.VertexAttribPointer(1, buffer, 4, GL_FLOAT, false, 16, 8);
    // Moves the pointer behind the cache's back: the cache still believes 8 while GL now holds 32,
    // so a filtered call and a real one can be told apart. It counts on the buffer still being
    // bound from the call before.
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(uintptr_t(32)));
    // Asks GL itself, because the cache would answer with what it believes.
    auto offset = [] {
        void* p = nullptr;
        glGetVertexAttribPointerv(1, GL_VERTEX_ATTRIB_ARRAY_POINTER, &p);
        return reinterpret_cast<uintptr_t>(p);
    };
    // The same values as the cache's last call, so nothing may reach GL and the 32 has to stay.
    cache.VertexAttribPointer(1, buffer, 4, GL_FLOAT, false, 16, 8);
    EXPECT_EQ(offset(), 32u) << "filtered";
    // GL may give a deleted buffer's name to a new buffer. The attribute must then be set again
    // although its name and offset look unchanged, so forgetting the name has to let the next call
    // through.
    cache.ForgetBuffer(buffer);
    cache.VertexAttribPointer(1, buffer, 4, GL_FLOAT, false, 16, 8);
    EXPECT_EQ(offset(), 8u);
    // Program and vertex array are unbound through the cache, so its record agrees with GL when
    // the names are deleted.
    cache.UseProgram(0);
    cache.BindVertexArray(0);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vao);
}

// ---- texels ----

TEST(TexelRepack, EveryLayoutBecomesWhatCoreAndEsUploadLosslessly) {
    // One texel before and after, as bytes in memory order. Direct3D's 8-bit colour layouts start
    // with blue, so the first and third bytes change places. Where the source has no alpha the
    // result is opaque: a missing 8-bit alpha becomes 0xFF, and 0x0234 in the four-bit layout
    // becomes 0x234F. A8 gives black with its alpha.
    struct Case {
        GlRepack repack;
        std::vector<uint8_t> in, out;
    };
    const Case cases[] = {
        {GlRepack::Bgra8, {0x10, 0x20, 0x30, 0x40}, {0x30, 0x20, 0x10, 0x40}},
        {GlRepack::Bgrx8, {0x10, 0x20, 0x30, 0x00}, {0x30, 0x20, 0x10, 0xFF}},
        {GlRepack::Bgr8, {0x10, 0x20, 0x30}, {0x30, 0x20, 0x10, 0xFF}},
        {GlRepack::L8, {0x7F}, {0x7F, 0x7F, 0x7F, 0xFF}},
        {GlRepack::A8, {0x7F}, {0, 0, 0, 0x7F}},
        {GlRepack::A8L8, {0x11, 0x22}, {0x11, 0x11, 0x11, 0x22}},
        // 1 11111 00000 00001 (A, R, G, B) -> 11111 00000 00001 1 (R, G, B, A), little-endian words.
        {GlRepack::Argb1555, {0x01, 0xFC}, {0x03, 0xF8}},
        {GlRepack::Xrgb1555, {0x01, 0x7C}, {0x03, 0xF8}},
        {GlRepack::Argb1555, {0x01, 0x7C}, {0x02, 0xF8}},  // alpha 0 stays 0
        // 0x1234 (A 1, R 2, G 3, B 4) -> 0x2341.
        {GlRepack::Argb4444, {0x34, 0x12}, {0x41, 0x23}},
        {GlRepack::Xrgb4444, {0x34, 0x02}, {0x4F, 0x23}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        // out starts empty, so the call has to size it as well: 4 bytes for the 8-bit layouts and
        // 2 for the packed ones.
        RepackTexels(c.repack, c.in.data(), 1, 1, &out);
        EXPECT_EQ(out, c.out) << int(c.repack);
    }
}

// ---- the backend choice ----

TEST(GlBackendChoice, PelmoGlNamesOneProfileOrLeavesTheOrder) {
    struct Case {
        // Null stands for a variable that is not set.
        const char* value;
        bool ok;
        std::vector<GlProfile> tried;
    };
    // Names are matched by case: es is a profile while ES is refused. A refused name fails the
    // parse instead of falling back to the usual order.
    const Case cases[] = {
        {nullptr, true, {GlProfile::Compatibility, GlProfile::Core, GlProfile::Es}},
        {"", true, {GlProfile::Compatibility, GlProfile::Core, GlProfile::Es}},
        {"compat", true, {GlProfile::Compatibility}},
        {"core", true, {GlProfile::Core}},
        {"es", true, {GlProfile::Es}},
        {"ES", false, {}},
        {"gles", false, {}},
    };
    for (const Case& c : cases) {
        GlProfileChoice choice;
        EXPECT_EQ(ParseGlProfileChoice(c.value, &choice), c.ok) << (c.value ? c.value : "unset");
        if (!c.ok) continue;
        // Room for the longest order, which has three profiles; n says how many entries were
        // filled.
        GlProfile order[3];
        int n = GlProfilesToTry(choice, order);
        EXPECT_EQ(std::vector<GlProfile>(order, order + n), c.tried) << (c.value ? c.value : "unset");
    }
}

// PELMO_GL reaches Direct3DCreate8: a device of the profile named, or no Direct3D for a bad name.
TEST(GlBackendChoice, Direct3DCreate8FollowsPelmoGl) {
    const char* saved = std::getenv("PELMO_GL");
    // Copied at once, because a later setenv may change the string that getenv pointed to.
    std::string keep = saved ? saved : "";
    for (GlProfile profile : {GlProfile::Compatibility, GlProfile::Core, GlProfile::Es}) {
        setenv("PELMO_GL", GlProfileName(profile), 1);
        // No profile is passed here, so the one named in the environment has to decide.
        auto h = CreateHeadlessDevice(8, 8);
        if (!h->ok()) continue;  // not available here
        EXPECT_EQ(CurrentGlProfile(), profile);
    }
    setenv("PELMO_GL", "metal", 1);
    EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION), nullptr);
    // The environment belongs to the whole process, so tests that run later must find it as it
    // was, including not set at all.
    if (saved)
        setenv("PELMO_GL", keep.c_str(), 1);
    else
        unsetenv("PELMO_GL");
}

// What each backend reports: ES 3.0 has no user clip planes, core has clip distances.
TEST(GlBackendChoice, CapsFollowTheProfile) {
    for (D3DDEVTYPE type : {D3DDEVTYPE_HAL, D3DDEVTYPE_REF}) {
        for (GlProfile profile : {GlProfile::Core, GlProfile::Es}) {
            SCOPED_TRACE(std::string(GlProfileName(profile)) + (type == D3DDEVTYPE_HAL ? " HAL" : " REF"));
            auto h = CreateHeadlessDevice(8, 8, type, profile);
            if (!h->ok()) continue;
            EXPECT_EQ(CurrentGlProfile(), profile);
            D3DCAPS8 caps{};
            ASSERT_EQ(h->d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, type, &caps), S_OK);
            EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
            // OpenGL asks for at least 8 clip distances of every core implementation, which makes
            // 8 the lower bound here.
            if (profile == GlProfile::Es)
                EXPECT_EQ(caps.MaxUserClipPlanes, 0u);
            else
                EXPECT_GE(caps.MaxUserClipPlanes, 8u);
        }
    }
}

// ---- drawing, alike on every backend ----

void DrawScreenQuad(IDirect3DDevice8* d, float x0, float y0, float x1, float y1, D3DCOLOR colour) {
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(4 * sizeof(ScreenVertex), 0, 0x144, D3DPOOL_MANAGED, &vb), S_OK);
    BYTE* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), S_OK);
    // Left top, right top, left bottom, right bottom: the order in which a strip's two triangles
    // fill the rectangle. The texture spans it once, so 4 texels across a quad 8 pixels wide take
    // 2 pixels each.
    const ScreenVertex v[4] = {{x0, y0, 0, 1, colour, 0, 0},
                               {x1, y0, 0, 1, colour, 1, 0},
                               {x0, y1, 0, 1, colour, 0, 1},
                               {x1, y1, 0, 1, colour, 1, 1}};
    std::memcpy(p, v, sizeof v);
    vb->Unlock();
    // The caller must have begun the scene; this helper only binds, draws and unbinds.
    d->SetStreamSource(0, vb, sizeof(ScreenVertex));
    d->SetVertexShader(0x144);
    EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), S_OK);
    d->SetStreamSource(0, nullptr, 0);
    vb->Release();
}

// A 1 x 1 texture gives the same texel wherever it is sampled, so the tests can work with one
// colour. The caller unbinds and releases it; null comes back after a recorded failure.
IDirect3DTexture8* SolidTexture(IDirect3DDevice8* d, D3DCOLOR colour) {
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(d->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), S_OK);
    if (!t) return nullptr;
    D3DLOCKED_RECT r;
    EXPECT_EQ(t->LockRect(0, &r, nullptr, 0), S_OK);
    // A D3DCOLOR has the layout of an A8R8G8B8 texel, so its four bytes are copied as they are.
    std::memcpy(r.pBits, &colour, 4);
    t->UnlockRect(0);
    return t;
}

// Shift 16 gives red, 8 green and 0 blue, and the result is signed so that differences can go
// below zero.
int Channel(uint32_t argb, int shift) { return int((argb >> shift) & 0xFF); }

// Gives each test a cleared W x H device of the profile it runs for and fails the test afterwards
// if GL reported errors. The states set in SetUp are only a starting point: a test sets what else
// it needs, and since each test gets a new device nothing has to be put back for the next one.
class ShaderDrawing : public ::testing::TestWithParam<GlProfile> {
protected:
    void SetUp() override {
        h = CreateHeadlessDevice(W, H, D3DDEVTYPE_HAL, GetParam());
        // A skip here keeps the test body from running, but gtest still calls TearDown.
        if (!h->ok()) GTEST_SKIP() << "no OpenGL " << GlProfileName(GetParam()) << " device: " << h->error;
        d = h->device;
        // Started before the states and the clear below, so that errors they cause are reported
        // too.
        StartGlErrorLog();
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        // Without culling a test need not mind which way round its vertices go.
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    }
    void TearDown() override {
        EXPECT_EQ(GlErrorReport(), "");  // nothing where the context has no debug output
    }
    // Reads the whole back buffer for one pixel, so tests that look at several keep the vector
    // instead. at() throws if the read-back gave too few pixels.
    uint32_t At(UINT x, UINT y) { return ReadBackBuffer(d).at(size_t(y) * W + x); }
    std::unique_ptr<HeadlessDevice> h;
    IDirect3DDevice8* d = nullptr;
};

TEST_P(ShaderDrawing, AlphaTestPassesByItsReferenceAndFunction) {
    d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHAREF, 0x80);
    struct Case {
        DWORD func;
        bool below, equal, above;  // alpha 0x7F, 0x80, 0x81 drawn
    };
    // The alphas lie one step below, on and one step above the reference, so a comparison that is
    // off by a single step of 255 changes one of the columns.
    const Case cases[] = {{D3DCMP_GREATER, false, false, true},
                          {D3DCMP_LESS, true, false, false},
                          {D3DCMP_EQUAL, false, true, false},
                          {D3DCMP_NEVER, false, false, false},
                          {D3DCMP_ALWAYS, true, true, true}};
    for (const Case& c : cases) {
        d->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        d->BeginScene();
        // Three columns 10 pixels wide; the checks below read row 0 at x = 5, 15 and 25, the
        // middle of each.
        DrawScreenQuad(d, 0, 0, 10, float(H), 0x7FFFFFFFu);
        DrawScreenQuad(d, 10, 0, 20, float(H), 0x80FFFFFFu);
        DrawScreenQuad(d, 20, 0, 30, float(H), 0x81FFFFFFu);
        d->EndScene();
        std::vector<uint32_t> p = ReadBackBuffer(d);
        // Blending is off, so a quad that passes writes plain white whatever its alpha. Comparing
        // with 0xFFFFFFFF also counts on the read-back giving an alpha of 0xFF.
        EXPECT_EQ(p.at(5) == 0xFFFFFFFFu, c.below) << "func " << c.func;
        EXPECT_EQ(p.at(15) == 0xFFFFFFFFu, c.equal) << "func " << c.func;
        EXPECT_EQ(p.at(25) == 0xFFFFFFFFu, c.above) << "func " << c.func;
    }
}

// Each operation on a texel and the diffuse colour, clamped, as Direct3D's stage does it.
TEST_P(ShaderDrawing, StageOperationsCombineTheTexelAndTheDiffuseColour) {
    // The texel's red, green and blue are 64, 96 and 128, the diffuse colour's 48, 80 and 144,
    // which reaches the clamps. ADD in blue gives 272, held at 255; SUBTRACT in blue gives -16,
    // held at 0; ADDSIGNED in red gives 64 + 48 - 127.5 = -15.5, held at 0, and in blue 144.5,
    // rounded to 145. MODULATE in red gives 64 * 48 / 255 = 12.
    const D3DCOLOR texel = 0x80406080u, diffuse = 0xFF305090u;
    IDirect3DTexture8* t = SolidTexture(d, texel);
    ASSERT_NE(t, nullptr);
    struct Case {
        DWORD op;
        // Works out one channel, texel first and diffuse colour second; the order counts for
        // SUBTRACT.
        int (*f)(int t, int d);
    };
    const Case cases[] = {
        {D3DTOP_MODULATE, [](int a, int b) { return int(std::lround(a * b / 255.0)); }},
        {D3DTOP_SELECTARG1, [](int a, int) { return a; }},
        {D3DTOP_SELECTARG2, [](int, int b) { return b; }},
        {D3DTOP_ADD, [](int a, int b) { return std::min(255, a + b); }},
        {D3DTOP_ADDSIGNED, [](int a, int b) { return std::clamp(int(std::lround(a + b - 127.5)), 0, 255); }},
        {D3DTOP_SUBTRACT, [](int a, int b) { return std::max(0, a - b); }},
    };
    d->SetTexture(0, t);
    // Argument 1 is left at Direct3D's default, the texture, so an operation always sees the texel
    // first.
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    for (const Case& c : cases) {
        d->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);  // the texel's alpha, blending off
        d->BeginScene();
        DrawScreenQuad(d, 0, 0, float(W), float(H), diffuse);
        d->EndScene();
        uint32_t p = At(W / 2, H / 2);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(Channel(p, shift), c.f(Channel(texel, shift), Channel(diffuse, shift)), 1)
                << "op " << c.op << " channel " << shift << " got " << std::hex << p;
    }
    // The texture is unbound before its release, so the device no longer refers to it.
    d->SetTexture(0, nullptr);
    t->Release();
}

// Stage 1 modulates stage 0's result with its own texture; its alpha blends the quad.
TEST_P(ShaderDrawing, TwoStagesRunInTurn) {
    IDirect3DTexture8* first = SolidTexture(d, 0xFFFF8040u);
    IDirect3DTexture8* second = SolidTexture(d, 0x80808080u);
    ASSERT_TRUE(first && second);
    d->SetTexture(0, first);
    d->SetTexture(1, second);
    // Stage 0 passes its texel on alone, so the white vertex colour plays no part in the result.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    // Stage 1 takes the alpha of its own texture, 0x80, instead of multiplying it with what stage
    // 0 passed on.
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // White replaces the black of SetUp, so the background's share of the blend adds 127 to each
    // channel.
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
    d->BeginScene();
    DrawScreenQuad(d, 0, 0, float(W), float(H), 0xFFFFFFFFu);
    d->EndScene();
    // The factor 128/255 comes in twice, once from the second texture and once from the blend: 255
    // gives 64 + 127 = 191, 128 gives 32 + 127 = 159 and 64 gives 16 + 127 = 143.
    uint32_t p = At(3, 3);
    // (texel x 0.5) at alpha 0.5 over white: 0.25 c + 0.5.
    for (auto [shift, c] : {std::pair{16, 255}, {8, 128}, {0, 64}})
        EXPECT_NEAR(Channel(p, shift), int(std::lround(c * 128.0 / 255 * 128.0 / 255 + 255 * 127.0 / 255)), 1)
            << "channel " << shift << " got " << std::hex << p;
    d->SetTexture(0, nullptr);
    d->SetTexture(1, nullptr);
    first->Release();
    second->Release();
}

// Lighting with no lights: the material's emissive colour plus the ambient light on its ambient
// colour, whatever the vertex colour; screen vertices stay unlit.
TEST_P(ShaderDrawing, LightingWithoutLightsShowsEmissivePlusAmbient) {
    d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d->SetRenderState(D3DRS_AMBIENT, 0xFF808080u);
    D3DMATERIAL8 m{};
    // A full diffuse colour would brighten the result if any light were counted; with none it has
    // to add nothing.
    m.Diffuse = {1, 1, 1, 1};
    m.Emissive = {0.2f, 0, 0, 0};
    m.Ambient = {0, 1, 0.5f, 0};
    d->SetMaterial(&m);
    // The stage passes on the colour that lighting worked out for the vertex.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // A triangle covering the screen, identity transforms: clip space as it is.
    const SceneVertex v[3] = {{-1, -1, 0.5f, 0, 0, -1, 0xFF0000FFu, 0, 0},
                              {-1, 3, 0.5f, 0, 0, -1, 0xFF0000FFu, 0, 0},
                              {3, -1, 0.5f, 0, 0, -1, 0xFF0000FFu, 0, 0}};
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(sizeof v, 0, 0x152, D3DPOOL_MANAGED, &vb), S_OK);
    BYTE* p = nullptr;
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, v, sizeof v);
    vb->Unlock();
    d->BeginScene();
    d->SetStreamSource(0, vb, sizeof(SceneVertex));
    d->SetVertexShader(0x152);
    // The long edge runs along x + y = 2 and touches the corner (1, 1), so the triangle covers the
    // whole clip square and the middle pixel lies well inside.
    EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), S_OK);
    d->EndScene();
    uint32_t lit = At(W / 2, H / 2);
    // The material's ambient red is 0, so the ambient light adds nothing here and 0.2 * 255 = 51
    // is the whole value.
    EXPECT_NEAR(Channel(lit, 16), 51, 1) << std::hex << lit;  // emissive 0.2
    EXPECT_NEAR(Channel(lit, 8), 128, 1) << std::hex << lit;  // ambient 0.5 x 1
    EXPECT_NEAR(Channel(lit, 0), 64, 1) << std::hex << lit;   // ambient 0.5 x 0.5
    d->BeginScene();
    // Lighting, ambient and material are still set. The blue that the lit triangle ignored now has
    // to come out unchanged.
    DrawScreenQuad(d, 0, 0, float(W), float(H), 0xFF0000FFu);
    d->EndScene();
    EXPECT_EQ(At(W / 2, H / 2), 0xFF0000FFu);
    d->SetStreamSource(0, nullptr, 0);
    vb->Release();
}

// R5G6B5 keeps all six bits of green: each step of it shows as its own 8-bit value.
TEST_P(ShaderDrawing, SixBitGreenKeepsEveryStep) {
    // 34 and 35 differ only in the lowest of the six bits; cut to five bits both would be 17. With
    // all six they show as 138 and 142, while 1 shows as 4 and 62 as 251.
    const uint16_t greens[] = {1, 34, 35, 62};
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(d->CreateTexture(4, 1, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &t), S_OK);
    D3DLOCKED_RECT r;
    ASSERT_EQ(t->LockRect(0, &r, nullptr, 0), S_OK);
    // Green sits above the five bits of blue; red and blue stay 0.
    for (int i = 0; i < 4; ++i) static_cast<uint16_t*>(r.pBits)[i] = uint16_t(greens[i] << 5);
    t->UnlockRect(0);
    d->SetTexture(0, t);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->BeginScene();
    DrawScreenQuad(d, 0, 0, 8, 2, 0xFFFFFFFFu);  // 2 x 2 pixels a texel, point sampled
    d->EndScene();
    std::vector<uint32_t> p = ReadBackBuffer(d);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Channel(p.at(size_t(2 * i)), 8), int(std::lround(greens[i] * 255.0 / 63))) << "green " << greens[i];
    d->SetTexture(0, nullptr);
    t->Release();
}

// Flat shading takes a triangle's colour from its first vertex, as Direct3D does, where OpenGL can
// say which vertex counts (compatibility and core); OpenGL ES always takes the last.
TEST_P(ShaderDrawing, FlatShadingTakesTheFirstVertexColour) {
    d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    // The legs are twice the screen's width and height, so the long edge only just reaches the far
    // corner and one triangle covers every pixel.
    const ScreenVertex v[3] = {{0, 0, 0, 1, 0xFFFF0000u, 0, 0},
                               {float(W) * 2, 0, 0, 1, 0xFF00FF00u, 0, 0},
                               {0, float(H) * 2, 0, 1, 0xFF0000FFu, 0, 0}};
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(sizeof v, 0, 0x144, D3DPOOL_MANAGED, &vb), S_OK);
    BYTE* p = nullptr;
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, v, sizeof v);
    vb->Unlock();
    d->BeginScene();
    d->SetStreamSource(0, vb, sizeof(ScreenVertex));
    d->SetVertexShader(0x144);
    EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), S_OK);
    d->EndScene();
    std::vector<uint32_t> pixels = ReadBackBuffer(d);
    uint32_t expected = GetParam() == GlProfile::Es ? 0xFF0000FFu : 0xFFFF0000u;
    // The first pixel lies next to the first vertex and would be nearly red under smooth shading
    // as well. The far corner, where the other two colours would show, is what tells flat shading
    // apart.
    EXPECT_EQ(pixels.at(0), expected);
    EXPECT_EQ(pixels.at(size_t(H - 1) * W + W - 1), expected);
    d->SetStreamSource(0, nullptr, 0);
    vb->Release();
}

// The profile's name becomes the end of the test's name. gtest accepts only letters, digits and
// underscores there, so GlProfileName has to keep to those.
INSTANTIATE_TEST_SUITE_P(Backends, ShaderDrawing,
                         ::testing::Values(GlProfile::Compatibility, GlProfile::Core, GlProfile::Es),
                         [](const auto& info) { return std::string(GlProfileName(info.param)); });

// Read-back turns the rows and the channels (RGBA where BGRA cannot be read) around, for an odd
// row count too. The devices here are Mesa's software renderer, with and without the optional
// features.
TEST(ShaderReadBack, RowsAndChannelsComeBackInPlaceForEveryHeight) {
    for (GlProfile profile : {GlProfile::Compatibility, GlProfile::Core, GlProfile::Es}) {
        for (bool fallbacks : {false, true}) {
            for (UINT height : {3u, 4u}) {
                SCOPED_TRACE(std::string(GlProfileName(profile)) + (fallbacks ? " fallbacks" : "") + " height " +
                             std::to_string(height));
                std::string error;
                std::unique_ptr<GlContext> context = CreateSoftwareGlContext(nullptr, &error, profile);
                if (!context) continue;
                IDirect3DDevice8* d = nullptr;
                D3DPRESENT_PARAMETERS params = HeadlessPresentParameters(5, height);
                // Passed in the fallback rounds in place of the capabilities the device would
                // otherwise go by, to leave the optional features out.
                GlCaps without;
                ASSERT_EQ(CreateGlDevice(std::move(context), params, &d, fallbacks ? &without : nullptr), S_OK);
                d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
                // Row 0 is filled across, and one pixel is set in row height / 2. With 3 rows that
                // is row 1, which has no partner when rows are exchanged; with 4 it is row 2,
                // whose partner is row 1.
                D3DRECT top{0, 0, 5, 1}, middle{2, LONG(height / 2), 3, LONG(height / 2 + 1)};
                d->Clear(1, &top, D3DCLEAR_TARGET, 0xFFC08040u, 1.0f, 0);
                d->Clear(1, &middle, D3DCLEAR_TARGET, 0xFF00FF80u, 1.0f, 0);
                std::vector<uint32_t> p = ReadBackBuffer(d);
                // p is a copy, so the device can go before the checks and a failed ASSERT does not
                // leave it behind.
                d->Release();
                ASSERT_EQ(p.size(), 5u * height);
                // The band's red 0xC0 and blue 0x40 differ, so exchanged channels would show here.
                EXPECT_EQ(p[0], 0xFFC08040u);
                EXPECT_EQ(p[4], 0xFFC08040u);
                EXPECT_EQ(p[size_t(height / 2) * 5 + 2], 0xFF00FF80u);
                EXPECT_EQ(p[size_t(height / 2) * 5 + 1], 0xFF102030u);
                // The bottom row has to be background; a picture left upside down would have the
                // band there.
                EXPECT_EQ(p[size_t(height - 1) * 5], 0xFF102030u);
            }
        }
    }
}

// The presented-frame reader hands frames over as B, G, R, A on every backend, those that read no
// BGRA (fallbacks) included: the same bytes as GetFrontBuffer.
TEST(ShaderReadBack, FrameReaderGivesTheFrontBuffersBytesWithoutBgraReadBack) {
    for (GlProfile profile : {GlProfile::Compatibility, GlProfile::Core, GlProfile::Es}) {
        for (bool fallbacks : {false, true}) {
            SCOPED_TRACE(std::string(GlProfileName(profile)) + (fallbacks ? " fallbacks" : ""));
            std::string error;
            std::unique_ptr<GlContext> context = CreateSoftwareGlContext(nullptr, &error, profile);
            if (!context) continue;
            IDirect3DDevice8* d = nullptr;
            GlCaps without;
            ASSERT_EQ(
                CreateGlDevice(std::move(context), HeadlessPresentParameters(6, 3), &d, fallbacks ? &without : nullptr),
                S_OK);
            d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
            D3DRECT corner{0, 0, 2, 1};
            d->Clear(1, &corner, D3DCLEAR_TARGET, 0xFFC08040u, 1.0f, 0);
            d->Present(nullptr, nullptr, nullptr, nullptr);
            std::vector<uint8_t> taken(6 * 3 * 4);
            {
                // The braces end the reader while the device is still there; the device is
                // released only at the end of the round.
                GlFrameReader reader(d, 1);
                // The frame must have been presented first: Queue asks for it and Take then copies
                // it out.
                ASSERT_TRUE(reader.Queue());
                ASSERT_TRUE(reader.Take(taken.data(), taken.size()));
            }
            IDirect3DSurface8* front = nullptr;
            ASSERT_EQ(d->CreateImageSurface(6, 3, D3DFMT_A8R8G8B8, &front), S_OK);
            ASSERT_EQ(d->GetFrontBuffer(front), S_OK);
            D3DLOCKED_RECT locked;
            ASSERT_EQ(front->LockRect(&locked, nullptr, D3DLOCK_READONLY), S_OK);
            // 6 pixels of 4 bytes make 24 bytes a row in taken, while the surface has its own
            // pitch, so the rows are compared one by one.
            for (UINT y = 0; y < 3; ++y)
                EXPECT_EQ(std::memcmp(taken.data() + y * 24,
                                      static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch, 24),
                          0)
                    << "row " << y;
            front->UnlockRect();
            front->Release();
            const uint8_t corner0[4] = {0x40, 0x80, 0xC0, 0xFF};  // B, G, R, A of 0xFFC08040
            // The comparison above would also hold if both ways of reading exchanged red and blue
            // alike, so one pixel is held against known bytes.
            EXPECT_EQ(std::memcmp(taken.data(), corner0, 4), 0);
            d->Release();
        }
    }
}

// The texels of every uncompressed format reach the screen exactly as on the compatibility device.
TEST(ShaderTexels, EveryFormatShowsTheSameTexelsAsTheCompatibilityDevice) {
    struct Format {
        D3DFORMAT format;
        UINT bytes;
    };
    const Format formats[] = {{D3DFMT_A8R8G8B8, 4}, {D3DFMT_X8R8G8B8, 4}, {D3DFMT_R8G8B8, 3},   {D3DFMT_R5G6B5, 2},
                              {D3DFMT_X1R5G5B5, 2}, {D3DFMT_A1R5G5B5, 2}, {D3DFMT_A4R4G4B4, 2}, {D3DFMT_X4R4G4B4, 2},
                              {D3DFMT_L8, 1},       {D3DFMT_A8, 1},       {D3DFMT_A8L8, 2}};
    // Draws a 4 x 4 texture of varied bits over grey with alpha blending, texel for 2 x 2 pixels.
    auto draw = [&](IDirect3DDevice8* d, const Format& f) {
        // 4 x 4 texels, so 16 bytes for L8 and 64 for the 32-bit formats.
        std::vector<uint8_t> bits(16 * f.bytes);
        // 37 is odd, so no byte value comes twice within 256 bytes: 11, 48, 85, 122 and so on.
        // Colour and alpha bits both vary from texel to texel.
        for (size_t i = 0; i < bits.size(); ++i) bits[i] = uint8_t(i * 37 + 11);
        IDirect3DTexture8* t = nullptr;
        EXPECT_EQ(d->CreateTexture(4, 4, 1, 0, f.format, D3DPOOL_MANAGED, &t), S_OK);
        D3DLOCKED_RECT r;
        t->LockRect(0, &r, nullptr, 0);
        std::memcpy(r.pBits, bits.data(), bits.size());
        t->UnlockRect(0);
        d->SetTexture(0, t);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        // Blending turns the texel's alpha into colour, so a wrong alpha shows in the pixels as
        // well as a wrong colour does.
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080u, 1.0f, 0);
        d->BeginScene();
        DrawScreenQuad(d, 0, 0, 8, 8, 0xFFFFFFFFu);
        d->EndScene();
        d->SetTexture(0, nullptr);
        t->Release();
        return ReadBackBuffer(d);
    };
    // The compatibility device is the reference. Without it there is nothing to compare and the
    // test is skipped, while a profile missing below is only passed over.
    auto compat = CreateHeadlessDevice(W, H, D3DDEVTYPE_HAL, GlProfile::Compatibility);
    if (!compat->ok()) GTEST_SKIP() << compat->error;
    for (GlProfile profile : {GlProfile::Core, GlProfile::Es}) {
        auto other = CreateHeadlessDevice(W, H, D3DDEVTYPE_HAL, profile);
        if (!other->ok()) continue;
        for (const Format& f : formats) {
            // Both pictures come from the same lambda with the same texels, so a difference can
            // come only from the device. The lambda sets its states and clears anew in each call,
            // because a device is used for one format after another.
            std::vector<uint32_t> expected = draw(compat->device, f);
            std::vector<uint32_t> got = draw(other->device, f);
            ASSERT_EQ(got.size(), expected.size());
            // Only the 8 x 8 pixels of the quad are compared; a row of the picture is still W
            // pixels long.
            for (UINT y = 0; y < 8; ++y)
                for (UINT x = 0; x < 8; ++x)
                    EXPECT_EQ(got[y * W + x], expected[y * W + x])
                        << GlProfileName(profile) << " format " << f.format << " at " << x << "," << y;
        }
    }
}

}  // namespace
