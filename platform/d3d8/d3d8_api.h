// Direct3D-8-style object, device and resource interfaces over OpenGL 3.3 core.
// Values of every enumeration and constant are the documented Direct3D 8 ones.
#pragma once

#include "win_types.h"

using D3DCOLOR = DWORD;

// Masks each channel to 8 bits before packing, so a larger value wraps instead of spilling into
// its neighbour: 0x80, 0x11, 0x22, 0x33 gives 0x80112233, and a channel of 256 becomes 0. On a
// little-endian machine the bytes lie in memory as blue, green, red, alpha.
constexpr D3DCOLOR D3DCOLOR_ARGB(DWORD a, DWORD r, DWORD g, DWORD b) {
  return ((a & 0xff) << 24) | ((r & 0xff) << 16) | ((g & 0xff) << 8) | (b & 0xff);
}
// Takes alpha last but produces the same packed layout; only the argument order differs from
// D3DCOLOR_ARGB.
constexpr D3DCOLOR D3DCOLOR_RGBA(DWORD r, DWORD g, DWORD b, DWORD a) { return D3DCOLOR_ARGB(a, r, g, b); }
constexpr D3DCOLOR D3DCOLOR_XRGB(DWORD r, DWORD g, DWORD b) { return D3DCOLOR_ARGB(0xff, r, g, b); }
// The casts truncate: 0.5 gives 127.5 and then 127. Channels have to lie within 0 to 1 because
// nothing saturates: 1.1 gives 280, which the 8-bit mask turns into 24, and a product of -1 or
// less has no defined conversion to an unsigned type.
constexpr D3DCOLOR D3DCOLOR_COLORVALUE(float r, float g, float b, float a) {
  return D3DCOLOR_ARGB(static_cast<DWORD>(a * 255.0f), static_cast<DWORD>(r * 255.0f),
                       static_cast<DWORD>(g * 255.0f), static_cast<DWORD>(b * 255.0f));
}

inline constexpr UINT D3D_SDK_VERSION = 220;
inline constexpr UINT D3DADAPTER_DEFAULT = 0;

// ---- Results -------------------------------------------------------------------------------
constexpr HRESULT D3D_MAKE_ERROR(DWORD code) { return static_cast<HRESULT>(0x88760000u | code); }
// Success is zero, while the error codes below have the top bit set and are negative as HRESULT,
// so results need SUCCEEDED or FAILED rather than a truth test. For example 2156 is 0x86c, which
// makes D3DERR_INVALIDCALL 0x8876086c.
inline constexpr HRESULT D3D_OK = S_OK;
// In Direct3D the codes from 2072 to 2086 are answers of ValidateDevice, telling why the current
// mix of texture stages, filters and render states cannot be drawn.
inline constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = D3D_MAKE_ERROR(2072);
inline constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = D3D_MAKE_ERROR(2073);
inline constexpr HRESULT D3DERR_UNSUPPORTEDCOLORARG = D3D_MAKE_ERROR(2074);
inline constexpr HRESULT D3DERR_UNSUPPORTEDALPHAOPERATION = D3D_MAKE_ERROR(2075);
inline constexpr HRESULT D3DERR_UNSUPPORTEDALPHAARG = D3D_MAKE_ERROR(2076);
inline constexpr HRESULT D3DERR_TOOMANYOPERATIONS = D3D_MAKE_ERROR(2077);
inline constexpr HRESULT D3DERR_CONFLICTINGTEXTUREFILTER = D3D_MAKE_ERROR(2078);
inline constexpr HRESULT D3DERR_UNSUPPORTEDFACTORVALUE = D3D_MAKE_ERROR(2079);
inline constexpr HRESULT D3DERR_CONFLICTINGRENDERSTATE = D3D_MAKE_ERROR(2081);
inline constexpr HRESULT D3DERR_UNSUPPORTEDTEXTUREFILTER = D3D_MAKE_ERROR(2082);
inline constexpr HRESULT D3DERR_CONFLICTINGTEXTUREPALETTE = D3D_MAKE_ERROR(2086);
inline constexpr HRESULT D3DERR_DRIVERINTERNALERROR = D3D_MAKE_ERROR(2087);
inline constexpr HRESULT D3DERR_NOTFOUND = D3D_MAKE_ERROR(2150);
inline constexpr HRESULT D3DERR_MOREDATA = D3D_MAKE_ERROR(2151);
inline constexpr HRESULT D3DERR_DEVICELOST = D3D_MAKE_ERROR(2152);
inline constexpr HRESULT D3DERR_DEVICENOTRESET = D3D_MAKE_ERROR(2153);
inline constexpr HRESULT D3DERR_NOTAVAILABLE = D3D_MAKE_ERROR(2154);
inline constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = D3D_MAKE_ERROR(380);
inline constexpr HRESULT D3DERR_INVALIDDEVICE = D3D_MAKE_ERROR(2155);
inline constexpr HRESULT D3DERR_INVALIDCALL = D3D_MAKE_ERROR(2156);
inline constexpr HRESULT D3DERR_DRIVERINVALIDCALL = D3D_MAKE_ERROR(2157);

// ---- Basic records -------------------------------------------------------------------------
struct D3DVECTOR {
  float x, y, z;
};
struct D3DCOLORVALUE {
  float r, g, b, a;
};
struct D3DRECT {
  // x2 and y2 are exclusive: 0, 0, 640, 480 covers 640 by 480 pixels.
  LONG x1, y1, x2, y2;
};
// Both views share the same 16 floats, so _43 is m[3][2]. Direct3D multiplies row vectors from the
// left, which puts a translation in _41, _42 and _43. Those are floats 12 to 14 in memory, the
// same place OpenGL's column-major matrices keep it, so the layout needs no transposing between
// the two conventions.
struct D3DMATRIX {
  union {
    struct {
      float _11, _12, _13, _14;
      float _21, _22, _23, _24;
      float _31, _32, _33, _34;
      float _41, _42, _43, _44;
    };
    float m[4][4];
  };
};
// X and Y count pixels from the top left of the target, while OpenGL window coordinates start at
// the bottom: on a target 480 high, Y 10 with Height 100 has its lower edge at 480 - 10 - 100 =
// 370 there. MinZ and MaxZ lie within 0 to 1.
struct D3DVIEWPORT8 {
  DWORD X, Y, Width, Height;
  float MinZ, MaxZ;
};
struct D3DMATERIAL8 {
  // Ambient comes second here but third in D3DLIGHT8, so a brace-initialised list of colours
  // cannot be carried over from one to the other.
  D3DCOLORVALUE Diffuse, Ambient, Specular, Emissive;
  float Power;
};

enum D3DLIGHTTYPE : DWORD { D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3 };
struct D3DLIGHT8 {
  D3DLIGHTTYPE Type;
  D3DCOLORVALUE Diffuse, Specular, Ambient;
  D3DVECTOR Position, Direction;
  // Brightness at distance d is divided by Attenuation0 + Attenuation1 * d + Attenuation2 * d * d:
  // with 1, 0.5 and 0, a distance of 2 halves the light. The three must not all be zero. Theta and
  // Phi are the full inner and outer cone angles of a spot light in radians, with Theta no larger
  // than Phi.
  float Range, Falloff, Attenuation0, Attenuation1, Attenuation2, Theta, Phi;
};

struct RGNDATA;  // dirty regions are never passed (always NULL)

// ---- Enumerations --------------------------------------------------------------------------
enum D3DDEVTYPE : DWORD { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 };

// Names list the channels from the highest bit down, not in byte order. D3DFMT_R5G6B5 is a 16-bit
// value in which pure red is 0xf800, and D3DFMT_A8R8G8B8 matches the packing of D3DCOLOR_ARGB. An
// X marks bits that are present but carry no data.
enum D3DFORMAT : DWORD {
  D3DFMT_UNKNOWN = 0,
  D3DFMT_R8G8B8 = 20,
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_R5G6B5 = 23,
  D3DFMT_X1R5G5B5 = 24,
  D3DFMT_A1R5G5B5 = 25,
  D3DFMT_A4R4G4B4 = 26,
  D3DFMT_R3G3B2 = 27,
  D3DFMT_A8 = 28,
  D3DFMT_A8R3G3B2 = 29,
  D3DFMT_X4R4G4B4 = 30,
  D3DFMT_L8 = 50,
  D3DFMT_A8L8 = 51,
  D3DFMT_D16_LOCKABLE = 70,
  D3DFMT_D32 = 71,
  D3DFMT_D15S1 = 73,
  D3DFMT_D24S8 = 75,
  // The depth formats are not numbered by depth: this 16-bit one is 80 while the 24-bit
  // D3DFMT_D24X8 is 77, so ordering comparisons between formats tell nothing about their
  // precision.
  D3DFMT_D16 = 80,
  D3DFMT_D24X8 = 77,
  D3DFMT_D24X4S4 = 79,
  D3DFMT_VERTEXDATA = 100,
  // Indices of two bytes, reaching vertex numbers up to 65535; a larger range needs the four-byte
  // D3DFMT_INDEX32.
  D3DFMT_INDEX16 = 101,
  D3DFMT_INDEX32 = 102,
};

enum D3DPOOL : DWORD { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2 };

enum D3DRESOURCETYPE : DWORD {
  D3DRTYPE_SURFACE = 1,
  D3DRTYPE_VOLUME = 2,
  D3DRTYPE_TEXTURE = 3,
  D3DRTYPE_VOLUMETEXTURE = 4,
  D3DRTYPE_CUBETEXTURE = 5,
  D3DRTYPE_VERTEXBUFFER = 6,
  D3DRTYPE_INDEXBUFFER = 7,
};

enum D3DMULTISAMPLE_TYPE : DWORD {
  D3DMULTISAMPLE_NONE = 0,
  D3DMULTISAMPLE_2_SAMPLES = 2,
  D3DMULTISAMPLE_3_SAMPLES = 3,
  D3DMULTISAMPLE_4_SAMPLES = 4,
};

enum D3DSWAPEFFECT : DWORD {
  D3DSWAPEFFECT_DISCARD = 1,
  D3DSWAPEFFECT_FLIP = 2,
  D3DSWAPEFFECT_COPY = 3,
  D3DSWAPEFFECT_COPY_VSYNC = 4,
};

enum D3DBACKBUFFER_TYPE : DWORD { D3DBACKBUFFER_TYPE_MONO = 0 };

// Draw calls take a count of primitives, not of vertices. Four triangles need 12 vertices as a
// list but 6 as a strip or fan (count + 2); four lines need 8 as a list and 5 as a strip (count +
// 1).
enum D3DPRIMITIVETYPE : DWORD {
  D3DPT_POINTLIST = 1,
  D3DPT_LINELIST = 2,
  D3DPT_LINESTRIP = 3,
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
  D3DPT_TRIANGLEFAN = 6,
};

enum D3DTRANSFORMSTATETYPE : DWORD {
  D3DTS_VIEW = 2,
  D3DTS_PROJECTION = 3,
  // The texture matrix of a stage is this value plus the stage number, so stage 7 is 16 + 7 = 23.
  // Code that computes the state this way relies on the eight values staying consecutive.
  D3DTS_TEXTURE0 = 16,
  D3DTS_TEXTURE1 = 17,
  D3DTS_TEXTURE2 = 18,
  D3DTS_TEXTURE3 = 19,
  D3DTS_TEXTURE4 = 20,
  D3DTS_TEXTURE5 = 21,
  D3DTS_TEXTURE6 = 22,
  D3DTS_TEXTURE7 = 23,
  D3DTS_WORLD = 256,
  D3DTS_WORLD1 = 257,
  D3DTS_WORLD2 = 258,
  D3DTS_WORLD3 = 259,
};
// Index 0 gives D3DTS_WORLD and index 3 gives D3DTS_WORLD3. The enumeration has DWORD as its fixed
// type, so higher results such as 256 + 10 are valid values even though they have no name. The
// index is not range-checked.
constexpr D3DTRANSFORMSTATETYPE D3DTS_WORLDMATRIX(DWORD index) {
  return static_cast<D3DTRANSFORMSTATETYPE>(256 + index);
}

// The values have gaps, for example 11 to 13, so an array indexed by state has unused slots and a
// loop over all numbers also meets ones that name no state.
enum D3DRENDERSTATETYPE : DWORD {
  D3DRS_ZENABLE = 7,
  D3DRS_FILLMODE = 8,
  D3DRS_SHADEMODE = 9,
  D3DRS_LINEPATTERN = 10,
  D3DRS_ZWRITEENABLE = 14,
  D3DRS_ALPHATESTENABLE = 15,
  D3DRS_LASTPIXEL = 16,
  D3DRS_SRCBLEND = 19,
  D3DRS_DESTBLEND = 20,
  D3DRS_CULLMODE = 22,
  D3DRS_ZFUNC = 23,
  // Compared with the fragment's alpha as a number from 0 to 255, not as a fraction: 128 stands
  // for about 0.5.
  D3DRS_ALPHAREF = 24,
  D3DRS_ALPHAFUNC = 25,
  D3DRS_DITHERENABLE = 26,
  D3DRS_ALPHABLENDENABLE = 27,
  D3DRS_FOGENABLE = 28,
  D3DRS_SPECULARENABLE = 29,
  D3DRS_ZVISIBLE = 30,
  D3DRS_FOGCOLOR = 34,
  D3DRS_FOGTABLEMODE = 35,
  // A float state passed through a DWORD: callers hand over the bits of the float, not its
  // converted value, so 1.0f travels as 0x3f800000. The same holds for the fog end and density,
  // the point sizes and scales, and the tween factor.
  D3DRS_FOGSTART = 36,
  D3DRS_FOGEND = 37,
  D3DRS_FOGDENSITY = 38,
  D3DRS_EDGEANTIALIAS = 40,
  D3DRS_ZBIAS = 47,
  D3DRS_RANGEFOGENABLE = 48,
  D3DRS_STENCILENABLE = 52,
  D3DRS_STENCILFAIL = 53,
  D3DRS_STENCILZFAIL = 54,
  D3DRS_STENCILPASS = 55,
  D3DRS_STENCILFUNC = 56,
  D3DRS_STENCILREF = 57,
  D3DRS_STENCILMASK = 58,
  D3DRS_STENCILWRITEMASK = 59,
  // A packed D3DCOLOR shared by all stages; it is what D3DTA_TFACTOR and D3DTOP_BLENDFACTORALPHA
  // read.
  D3DRS_TEXTUREFACTOR = 60,
  // One state per texture coordinate set, found as 128 plus the set number.
  D3DRS_WRAP0 = 128,
  D3DRS_WRAP1 = 129,
  D3DRS_WRAP2 = 130,
  D3DRS_WRAP3 = 131,
  D3DRS_WRAP4 = 132,
  D3DRS_WRAP5 = 133,
  D3DRS_WRAP6 = 134,
  D3DRS_WRAP7 = 135,
  D3DRS_CLIPPING = 136,
  D3DRS_LIGHTING = 137,
  D3DRS_AMBIENT = 139,
  D3DRS_FOGVERTEXMODE = 140,
  D3DRS_COLORVERTEX = 141,
  D3DRS_LOCALVIEWER = 142,
  D3DRS_NORMALIZENORMALS = 143,
  // The four material source states take D3DMATERIALCOLORSOURCE values and have an effect while
  // D3DRS_COLORVERTEX is on; otherwise lighting uses the material's own colours.
  D3DRS_DIFFUSEMATERIALSOURCE = 145,
  D3DRS_SPECULARMATERIALSOURCE = 146,
  D3DRS_AMBIENTMATERIALSOURCE = 147,
  D3DRS_EMISSIVEMATERIALSOURCE = 148,
  D3DRS_VERTEXBLEND = 151,
  D3DRS_CLIPPLANEENABLE = 152,
  D3DRS_SOFTWAREVERTEXPROCESSING = 153,
  D3DRS_POINTSIZE = 154,
  D3DRS_POINTSIZE_MIN = 155,
  D3DRS_POINTSPRITEENABLE = 156,
  D3DRS_POINTSCALEENABLE = 157,
  D3DRS_POINTSCALE_A = 158,
  D3DRS_POINTSCALE_B = 159,
  D3DRS_POINTSCALE_C = 160,
  D3DRS_MULTISAMPLEANTIALIAS = 161,
  D3DRS_MULTISAMPLEMASK = 162,
  D3DRS_PATCHEDGESTYLE = 163,
  D3DRS_PATCHSEGMENTS = 164,
  D3DRS_DEBUGMONITORTOKEN = 165,
  D3DRS_POINTSIZE_MAX = 166,
  D3DRS_INDEXEDVERTEXBLENDENABLE = 167,
  D3DRS_COLORWRITEENABLE = 168,
  D3DRS_TWEENFACTOR = 170,
  D3DRS_BLENDOP = 171,
  D3DRS_POSITIONORDER = 172,
  // The largest state, from which D3D8_RENDERSTATE_COUNT follows as 173 + 1. A higher state added
  // here has to raise that count, or arrays sized by it would be indexed past their end.
  D3DRS_NORMALORDER = 173,
};
// One past the largest render state; state arrays are indexed by the state value.
inline constexpr DWORD D3D8_RENDERSTATE_COUNT = 174;

enum D3DZBUFFERTYPE : DWORD { D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2 };
enum D3DFILLMODE : DWORD { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DSHADEMODE : DWORD { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };
// Names the winding that is thrown away, not the one that is kept: D3DCULL_CCW leaves the
// clockwise triangles visible.
enum D3DCULL : DWORD { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
// The order is that of OpenGL's comparison constants, which start at GL_NEVER = 0x200:
// D3DCMP_LESSEQUAL is 4, and 0x200 + 4 - 1 = 0x203 is GL_LEQUAL. Zero names no comparison.
enum D3DCMPFUNC : DWORD {
  D3DCMP_NEVER = 1,
  D3DCMP_LESS = 2,
  D3DCMP_EQUAL = 3,
  D3DCMP_LESSEQUAL = 4,
  D3DCMP_GREATER = 5,
  D3DCMP_NOTEQUAL = 6,
  D3DCMP_GREATEREQUAL = 7,
  D3DCMP_ALWAYS = 8,
};
// Factors start at 1, so a zeroed state is not D3DBLEND_ZERO. Ordinary transparency pairs
// D3DBLEND_SRCALPHA with D3DBLEND_INVSRCALPHA: source 1.0 with alpha 0.25 over 0.4 gives 0.25 +
// 0.4 * 0.75 = 0.55.
enum D3DBLEND : DWORD {
  D3DBLEND_ZERO = 1,
  D3DBLEND_ONE = 2,
  D3DBLEND_SRCCOLOR = 3,
  D3DBLEND_INVSRCCOLOR = 4,
  D3DBLEND_SRCALPHA = 5,
  D3DBLEND_INVSRCALPHA = 6,
  D3DBLEND_DESTALPHA = 7,
  D3DBLEND_INVDESTALPHA = 8,
  D3DBLEND_DESTCOLOR = 9,
  D3DBLEND_INVDESTCOLOR = 10,
  D3DBLEND_SRCALPHASAT = 11,
  D3DBLEND_BOTHSRCALPHA = 12,
  D3DBLEND_BOTHINVSRCALPHA = 13,
};
// SUBTRACT takes the destination from the source and REVSUBTRACT the source from the destination.
// With weighted values of 0.25 for the source and 0.75 for the destination the first clamps to 0
// and the second gives 0.5.
enum D3DBLENDOP : DWORD {
  D3DBLENDOP_ADD = 1,
  D3DBLENDOP_SUBTRACT = 2,
  D3DBLENDOP_REVSUBTRACT = 3,
  D3DBLENDOP_MIN = 4,
  D3DBLENDOP_MAX = 5,
};
// Linear fog uses the start and end states: from 10 to 20, a distance of 15 keeps (20 - 15) / (20
// - 10) = half of the object's colour. The exponential modes use the density state instead.
enum D3DFOGMODE : DWORD { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };
enum D3DMATERIALCOLORSOURCE : DWORD { D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2 };
enum D3DVERTEXBLENDFLAGS : DWORD {
  D3DVBF_DISABLE = 0,
  D3DVBF_1WEIGHTS = 1,
  D3DVBF_2WEIGHTS = 2,
  D3DVBF_3WEIGHTS = 3,
  D3DVBF_TWEENING = 255,
  // One matrix without any weight in the vertex. It needs a value of its own because 0 already
  // means that blending is off.
  D3DVBF_0WEIGHTS = 256,
};
enum D3DSTENCILOP : DWORD {
  D3DSTENCILOP_KEEP = 1,
  D3DSTENCILOP_ZERO = 2,
  D3DSTENCILOP_REPLACE = 3,
  // The SAT forms stop at the ends of the range, while INCR and DECR wrap: with 8 stencil bits,
  // 255 plus one stays 255 here but becomes 0 with D3DSTENCILOP_INCR.
  D3DSTENCILOP_INCRSAT = 4,
  D3DSTENCILOP_DECRSAT = 5,
  D3DSTENCILOP_INVERT = 6,
  D3DSTENCILOP_INCR = 7,
  D3DSTENCILOP_DECR = 8,
};

// Bits for D3DRS_COLORWRITEENABLE, combined with OR; writing all four channels is 1 + 2 + 4 + 8 =
// 15.
inline constexpr DWORD D3DCOLORWRITEENABLE_RED = 1;
inline constexpr DWORD D3DCOLORWRITEENABLE_GREEN = 2;
inline constexpr DWORD D3DCOLORWRITEENABLE_BLUE = 4;
inline constexpr DWORD D3DCOLORWRITEENABLE_ALPHA = 8;

enum D3DTEXTURESTAGESTATETYPE : DWORD {
  D3DTSS_COLOROP = 1,
  D3DTSS_COLORARG1 = 2,
  D3DTSS_COLORARG2 = 3,
  D3DTSS_ALPHAOP = 4,
  D3DTSS_ALPHAARG1 = 5,
  D3DTSS_ALPHAARG2 = 6,
  // The bump matrix entries, like the luminance scale and offset and the mipmap bias, are floats
  // handed over as their bit pattern in the DWORD value.
  D3DTSS_BUMPENVMAT00 = 7,
  D3DTSS_BUMPENVMAT01 = 8,
  D3DTSS_BUMPENVMAT10 = 9,
  D3DTSS_BUMPENVMAT11 = 10,
  D3DTSS_TEXCOORDINDEX = 11,
  D3DTSS_ADDRESSU = 13,
  D3DTSS_ADDRESSV = 14,
  D3DTSS_BORDERCOLOR = 15,
  D3DTSS_MAGFILTER = 16,
  D3DTSS_MINFILTER = 17,
  D3DTSS_MIPFILTER = 18,
  D3DTSS_MIPMAPLODBIAS = 19,
  D3DTSS_MAXMIPLEVEL = 20,
  D3DTSS_MAXANISOTROPY = 21,
  D3DTSS_BUMPENVLSCALE = 22,
  D3DTSS_BUMPENVLOFFSET = 23,
  D3DTSS_TEXTURETRANSFORMFLAGS = 24,
  // Not next to the other two address states: D3DTSS_ADDRESSU + 2 is 15, the border colour, so the
  // three cannot be reached by counting up.
  D3DTSS_ADDRESSW = 25,
  // The third operand, which D3DTOP_MULTIPLYADD and D3DTOP_LERP read in addition to arguments 1
  // and 2.
  D3DTSS_COLORARG0 = 26,
  D3DTSS_ALPHAARG0 = 27,
  D3DTSS_RESULTARG = 28,
};
// One past the largest stage state; and the number of texture stages the device offers.
inline constexpr DWORD D3D8_STAGESTATE_COUNT = 29;
// Agrees with the eight texture matrices, the eight wrap states and the eight coordinate sets of a
// vertex format; changing it alone would break that match.
inline constexpr DWORD D3D8_STAGE_COUNT = 8;

// D3DTSS_TEXCOORDINDEX: the coordinate set in the low word, a generation mode in the high word.
inline constexpr DWORD D3DTSS_TCI_PASSTHRU = 0x00000000;
// Combined with a set number by OR: 0x00020001 holds set 1 in the low word and camera-space
// position in the high word. Code that uses the value as a set number has to mask it with 0xffff
// first.
inline constexpr DWORD D3DTSS_TCI_CAMERASPACENORMAL = 0x00010000;
inline constexpr DWORD D3DTSS_TCI_CAMERASPACEPOSITION = 0x00020000;
inline constexpr DWORD D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x00030000;

enum D3DTEXTUREOP : DWORD {
  // Ends the chain: this stage and the ones after it do not contribute, whatever their own states
  // say.
  D3DTOP_DISABLE = 1,
  D3DTOP_SELECTARG1 = 2,
  D3DTOP_SELECTARG2 = 3,
  D3DTOP_MODULATE = 4,
  // The factor applies before clamping: 0.5 * 0.5 * 2 = 0.5, so mid-grey leaves the other argument
  // unchanged and brighter values can lighten it.
  D3DTOP_MODULATE2X = 5,
  D3DTOP_MODULATE4X = 6,
  D3DTOP_ADD = 7,
  // Adds the arguments and takes off 0.5, which lets one of them darken as well as lighten: 0.6 +
  // 0.3 - 0.5 = 0.4.
  D3DTOP_ADDSIGNED = 8,
  D3DTOP_ADDSIGNED2X = 9,
  D3DTOP_SUBTRACT = 10,
  // Adds and then removes the product, so that the sum cannot pass 1: 0.5 + 0.5 - 0.25 = 0.75.
  D3DTOP_ADDSMOOTH = 11,
  D3DTOP_BLENDDIFFUSEALPHA = 12,
  D3DTOP_BLENDTEXTUREALPHA = 13,
  D3DTOP_BLENDFACTORALPHA = 14,
  // For textures whose colour is already multiplied by alpha: argument 1 is added whole and only
  // argument 2 is scaled by 1 - alpha. D3DTOP_BLENDTEXTUREALPHA would apply alpha to such a
  // texture twice.
  D3DTOP_BLENDTEXTUREALPHAPM = 15,
  D3DTOP_BLENDCURRENTALPHA = 16,
  D3DTOP_PREMODULATE = 17,
  D3DTOP_MODULATEALPHA_ADDCOLOR = 18,
  D3DTOP_MODULATECOLOR_ADDALPHA = 19,
  D3DTOP_MODULATEINVALPHA_ADDCOLOR = 20,
  D3DTOP_MODULATEINVCOLOR_ADDALPHA = 21,
  D3DTOP_BUMPENVMAP = 22,
  D3DTOP_BUMPENVMAPLUMINANCE = 23,
  D3DTOP_DOTPRODUCT3 = 24,
  D3DTOP_MULTIPLYADD = 25,
  // Argument 0 is the weight of argument 1: with 0.25, 1.0 and 0.2 the result is 0.25 * 1.0 + 0.75
  // * 0.2 = 0.4.
  D3DTOP_LERP = 26,
};

// Texture arguments: a selector and modifier flags.
inline constexpr DWORD D3DTA_SELECTMASK = 0x0000000f;
// The selector zero, so an argument state that is merely cleared reads the diffuse colour and not
// the texture.
inline constexpr DWORD D3DTA_DIFFUSE = 0x00000000;
inline constexpr DWORD D3DTA_CURRENT = 0x00000001;
inline constexpr DWORD D3DTA_TEXTURE = 0x00000002;
inline constexpr DWORD D3DTA_TFACTOR = 0x00000003;
inline constexpr DWORD D3DTA_SPECULAR = 0x00000004;
inline constexpr DWORD D3DTA_TEMP = 0x00000005;
// A flag on top of the selector: D3DTA_TEXTURE with it is 0x12 and reads 1 minus the texture. Mask
// with D3DTA_SELECTMASK before comparing selectors, since 0x12 itself equals none of them.
inline constexpr DWORD D3DTA_COMPLEMENT = 0x00000010;
inline constexpr DWORD D3DTA_ALPHAREPLICATE = 0x00000020;

enum D3DTEXTUREFILTERTYPE : DWORD {
  D3DTEXF_NONE = 0,
  D3DTEXF_POINT = 1,
  D3DTEXF_LINEAR = 2,
  D3DTEXF_ANISOTROPIC = 3,
  D3DTEXF_FLATCUBIC = 4,
  D3DTEXF_GAUSSIANCUBIC = 5,
};
enum D3DTEXTUREADDRESS : DWORD {
  D3DTADDRESS_WRAP = 1,
  D3DTADDRESS_MIRROR = 2,
  D3DTADDRESS_CLAMP = 3,
  D3DTADDRESS_BORDER = 4,
  D3DTADDRESS_MIRRORONCE = 5,
};
enum D3DTEXTURETRANSFORMFLAGS : DWORD {
  D3DTTFF_DISABLE = 0,
  D3DTTFF_COUNT1 = 1,
  D3DTTFF_COUNT2 = 2,
  D3DTTFF_COUNT3 = 3,
  D3DTTFF_COUNT4 = 4,
  // Added to a count, as in D3DTTFF_COUNT3 | D3DTTFF_PROJECTED = 259, and has to be masked off
  // before the count is read. It divides by the last counted coordinate: (6, 4, 2) becomes (3, 2).
  D3DTTFF_PROJECTED = 256,
};

// ---- Flexible vertex format bits -----------------------------------------------------------
inline constexpr DWORD D3DFVF_RESERVED0 = 0x001;
// The position is a small number within this mask, not a set of flags: D3DFVF_XYZB1 is 6, which
// also has the bits of D3DFVF_XYZ and D3DFVF_XYZRHW. Compare the masked value as a whole.
inline constexpr DWORD D3DFVF_POSITION_MASK = 0x00e;
inline constexpr DWORD D3DFVF_XYZ = 0x002;
// Positions already in screen pixels plus a reciprocal w, four floats in all; such vertices skip
// the transforms and lighting.
inline constexpr DWORD D3DFVF_XYZRHW = 0x004;
// From here to D3DFVF_XYZB5 the number of blend values after the position is (masked value - 4) /
// 2: 6 gives 1 and 0x00e gives 5.
inline constexpr DWORD D3DFVF_XYZB1 = 0x006;
inline constexpr DWORD D3DFVF_XYZB2 = 0x008;
inline constexpr DWORD D3DFVF_XYZB3 = 0x00a;
inline constexpr DWORD D3DFVF_XYZB4 = 0x00c;
inline constexpr DWORD D3DFVF_XYZB5 = 0x00e;
inline constexpr DWORD D3DFVF_NORMAL = 0x010;
inline constexpr DWORD D3DFVF_PSIZE = 0x020;
inline constexpr DWORD D3DFVF_DIFFUSE = 0x040;
inline constexpr DWORD D3DFVF_SPECULAR = 0x080;
inline constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xf00;
// The count is read as (fvf & D3DFVF_TEXCOUNT_MASK) >> 8. For XYZ, NORMAL and TEX1 the code is
// 0x112, which gives one set; with two floats in it, the vertex takes 12 + 12 + 8 = 32 bytes.
inline constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
inline constexpr DWORD D3DFVF_TEX0 = 0x000;
inline constexpr DWORD D3DFVF_TEX1 = 0x100;
inline constexpr DWORD D3DFVF_TEX2 = 0x200;
inline constexpr DWORD D3DFVF_TEX3 = 0x300;
inline constexpr DWORD D3DFVF_TEX4 = 0x400;
inline constexpr DWORD D3DFVF_TEX5 = 0x500;
inline constexpr DWORD D3DFVF_TEX6 = 0x600;
inline constexpr DWORD D3DFVF_TEX7 = 0x700;
inline constexpr DWORD D3DFVF_TEX8 = 0x800;
inline constexpr DWORD D3DFVF_LASTBETA_UBYTE4 = 0x1000;
// Per-set coordinate sizes, two bits per set from bit 16.
inline constexpr DWORD D3DFVF_TEXTUREFORMAT1 = 3;
// Two floats are coded as zero, so a format that says nothing about its sets gets two-float
// coordinates. The code is therefore not the float count and needs mapping.
inline constexpr DWORD D3DFVF_TEXTUREFORMAT2 = 0;
inline constexpr DWORD D3DFVF_TEXTUREFORMAT3 = 1;
inline constexpr DWORD D3DFVF_TEXTUREFORMAT4 = 2;
// Set 1 shifts by 1 * 2 + 16 = 18, so one float there is 3 << 18 = 0xc0000. Sets run from 0 to 7;
// set 8 would shift a 32-bit value by 32, which is undefined.
constexpr DWORD D3DFVF_TEXCOORDSIZE1(DWORD set) { return D3DFVF_TEXTUREFORMAT1 << (set * 2 + 16); }
// The set number is unused because the code shifted is zero for any set; the function lets callers
// spell out the size.
constexpr DWORD D3DFVF_TEXCOORDSIZE2(DWORD /*set*/) { return D3DFVF_TEXTUREFORMAT2; }
constexpr DWORD D3DFVF_TEXCOORDSIZE3(DWORD set) { return D3DFVF_TEXTUREFORMAT3 << (set * 2 + 16); }
constexpr DWORD D3DFVF_TEXCOORDSIZE4(DWORD set) { return D3DFVF_TEXTUREFORMAT4 << (set * 2 + 16); }

// ---- Flags ---------------------------------------------------------------------------------
inline constexpr DWORD D3DUSAGE_RENDERTARGET = 0x001;
inline constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x002;
inline constexpr DWORD D3DUSAGE_WRITEONLY = 0x008;
inline constexpr DWORD D3DUSAGE_SOFTWAREPROCESSING = 0x010;
inline constexpr DWORD D3DUSAGE_DONOTCLIP = 0x020;
inline constexpr DWORD D3DUSAGE_POINTS = 0x040;
inline constexpr DWORD D3DUSAGE_RTPATCHES = 0x080;
inline constexpr DWORD D3DUSAGE_NPATCHES = 0x100;
inline constexpr DWORD D3DUSAGE_DYNAMIC = 0x200;

inline constexpr DWORD D3DLOCK_READONLY = 0x0010;
inline constexpr DWORD D3DLOCK_NOSYSLOCK = 0x0800;
inline constexpr DWORD D3DLOCK_NOOVERWRITE = 0x1000;
inline constexpr DWORD D3DLOCK_DISCARD = 0x2000;
inline constexpr DWORD D3DLOCK_NO_DIRTY_UPDATE = 0x8000;

inline constexpr DWORD D3DCLEAR_TARGET = 0x1;
inline constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;
inline constexpr DWORD D3DCLEAR_STENCIL = 0x4;

inline constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x02;
inline constexpr DWORD D3DCREATE_MULTITHREADED = 0x04;
inline constexpr DWORD D3DCREATE_PUREDEVICE = 0x10;
// Direct3D expects exactly one of the software, hardware and mixed flags in the behaviour flags of
// CreateDevice; the other creation flags are added to it.
inline constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
inline constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
inline constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

inline constexpr UINT D3DPRESENT_RATE_DEFAULT = 0;
inline constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0x00000000;
inline constexpr UINT D3DPRESENT_INTERVAL_ONE = 0x00000001;
// Presents without waiting for the vertical retrace. It is the top bit, so the value must stay
// unsigned.
inline constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;

// Capability bits reported by GetDeviceCaps.
inline constexpr DWORD D3DVTXPCAPS_TEXGEN = 0x01;
inline constexpr DWORD D3DVTXPCAPS_MATERIALSOURCE7 = 0x02;
inline constexpr DWORD D3DVTXPCAPS_DIRECTIONALLIGHTS = 0x08;
inline constexpr DWORD D3DVTXPCAPS_POSITIONALLIGHTS = 0x10;
inline constexpr DWORD D3DVTXPCAPS_LOCALVIEWER = 0x20;
inline constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000;
inline constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x001;
inline constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x004;
inline constexpr DWORD D3DPTEXTURECAPS_PROJECTED = 0x400;
inline constexpr DWORD D3DPTEXTURECAPS_MIPMAP = 0x4000;

// ---- Descriptions --------------------------------------------------------------------------
struct D3DDISPLAYMODE {
  UINT Width, Height, RefreshRate;
  D3DFORMAT Format;
};

// Filled in by the caller for CreateDevice. AutoDepthStencilFormat has a meaning when
// EnableAutoDepthStencil is set, and the two FullScreen fields concern full-screen devices, so a
// windowed one leaves them at their zero defaults.
struct D3DPRESENT_PARAMETERS {
  UINT BackBufferWidth;
  UINT BackBufferHeight;
  D3DFORMAT BackBufferFormat;
  UINT BackBufferCount;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  D3DSWAPEFFECT SwapEffect;
  HWND hDeviceWindow;
  BOOL Windowed;
  BOOL EnableAutoDepthStencil;
  D3DFORMAT AutoDepthStencilFormat;
  DWORD Flags;
  UINT FullScreen_RefreshRateInHz;
  UINT FullScreen_PresentationInterval;
};

struct D3DDEVICE_CREATION_PARAMETERS {
  UINT AdapterOrdinal;
  D3DDEVTYPE DeviceType;
  HWND hFocusWindow;
  DWORD BehaviorFlags;
};

struct D3DCAPS8 {
  D3DDEVTYPE DeviceType;
  UINT AdapterOrdinal;
  // The capability bits defined above go to different fields: D3DDEVCAPS values to DevCaps,
  // D3DPTEXTURECAPS values to TextureCaps and D3DVTXPCAPS values to VertexProcessingCaps. Their
  // numbers overlap, so testing the wrong field can still seem to succeed.
  DWORD Caps, Caps2, Caps3, PresentationIntervals, CursorCaps, DevCaps;
  DWORD PrimitiveMiscCaps, RasterCaps, ZCmpCaps, SrcBlendCaps, DestBlendCaps, AlphaCmpCaps;
  DWORD ShadeCaps, TextureCaps, TextureFilterCaps, CubeTextureFilterCaps;
  DWORD VolumeTextureFilterCaps, TextureAddressCaps, VolumeTextureAddressCaps, LineCaps;
  DWORD MaxTextureWidth, MaxTextureHeight, MaxVolumeExtent, MaxTextureRepeat;
  DWORD MaxTextureAspectRatio, MaxAnisotropy;
  float MaxVertexW, GuardBandLeft, GuardBandTop, GuardBandRight, GuardBandBottom, ExtentsAdjust;
  DWORD StencilCaps, FVFCaps, TextureOpCaps, MaxTextureBlendStages, MaxSimultaneousTextures;
  DWORD VertexProcessingCaps, MaxActiveLights, MaxUserClipPlanes, MaxVertexBlendMatrices;
  DWORD MaxVertexBlendMatrixIndex;
  float MaxPointSize;
  DWORD MaxPrimitiveCount, MaxVertexIndex, MaxStreams, MaxStreamStride;
  DWORD VertexShaderVersion, MaxVertexShaderConst, PixelShaderVersion;
  float MaxPixelShaderValue;
};

struct D3DSURFACE_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  UINT Width, Height;
};
struct D3DVERTEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;
  DWORD FVF;
};
struct D3DINDEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;
};
// Row y starts at pBits plus y * Pitch bytes. Pitch can exceed the pixel data of a row because of
// padding: three 24-bit pixels take 9 bytes while the rows may lie 12 apart, so step by Pitch and
// not by width.
struct D3DLOCKED_RECT {
  INT Pitch;
  void* pBits;
};

// ---- Interfaces ----------------------------------------------------------------------------
struct IDirect3D8;
struct IDirect3DDevice8;

// Resources: buffers, textures and surfaces.
struct IDirect3DResource8 : IUnknown {
  // By the COM convention, interface pointers returned through a parameter carry a reference that
  // the caller has to release. This applies to the other getters below too.
  virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
  virtual DWORD SetPriority(DWORD priority) = 0;
  virtual DWORD GetPriority() = 0;
  virtual void PreLoad() = 0;
  virtual D3DRESOURCETYPE GetType() = 0;
};

struct IDirect3DBaseTexture8 : IDirect3DResource8 {
  virtual DWORD SetLOD(DWORD lod) = 0;
  virtual DWORD GetLOD() = 0;
  virtual DWORD GetLevelCount() = 0;
};

// Derives from IUnknown and not from IDirect3DResource8, so a surface has no priority or GetType
// and cannot be passed where a resource is expected; GetDevice is declared again for that reason.
struct IDirect3DSurface8 : IUnknown {
  virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
  virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
  // pitch in bytes; rect NULL locks the whole surface. Row 0 is the top row.
  virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect() = 0;
};

struct IDirect3DTexture8 : IDirect3DBaseTexture8 {
  // Level 0 is the full size and each further level halves both sides, down to 1.
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) = 0;
  virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect(UINT level) = 0;
  virtual HRESULT AddDirtyRect(const RECT* rect) = 0;
};

// Buffers keep a copy in memory: Lock hands out that copy (offset and size 0 lock it all), so it
// never waits; the next draw that uses the buffer uploads what was written.
struct IDirect3DVertexBuffer8 : IDirect3DResource8 {
  // Offset and size are in bytes, not vertices: with a 32-byte vertex, vertex 10 starts at offset
  // 320. Unlock has to follow before the buffer is drawn from.
  virtual HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

struct IDirect3DIndexBuffer8 : IDirect3DResource8 {
  virtual HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;
};

// Holds the whole drawing state. Callers set transforms, render and stage states, textures, the
// vertex format and the streams, then draw between BeginScene and EndScene and finally Present.
// State persists from one draw to the next, so code that changes it has to restore what later
// draws rely on.
struct IDirect3DDevice8 : IUnknown {
  virtual HRESULT TestCooperativeLevel() = 0;
  virtual UINT GetAvailableTextureMem() = 0;
  virtual HRESULT GetDirect3D(IDirect3D8** d3d) = 0;
  virtual HRESULT GetDeviceCaps(D3DCAPS8* caps) = 0;
  virtual HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) = 0;
  virtual HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) = 0;
  virtual BOOL ShowCursor(BOOL show) = 0;
  // Shows the whole back buffer in the whole window; rectangles, window override and dirty
  // region are not supported (always NULL).
  virtual HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow,
                          const RGNDATA* dirtyRegion) = 0;
  virtual HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) = 0;

  // In Direct3D, levels 0 asks for the complete mipmap chain: 64 by 64 gives 7 levels, from 64
  // down to 1.
  virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DTexture8** texture) = 0;
  virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer8** buffer) = 0;
  virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer8** buffer) = 0;
  virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                     D3DMULTISAMPLE_TYPE multiSample, BOOL lockable,
                                     IDirect3DSurface8** surface) = 0;
  virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                            D3DMULTISAMPLE_TYPE multiSample,
                                            IDirect3DSurface8** surface) = 0;
  virtual HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                                     IDirect3DSurface8** surface) = 0;

  // depthStencil NULL renders without depth; renderTarget NULL keeps the current target. The
  // viewport becomes the whole new target.
  virtual HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil) = 0;
  virtual HRESULT GetRenderTarget(IDirect3DSurface8** surface) = 0;
  virtual HRESULT GetDepthStencilSurface(IDirect3DSurface8** surface) = 0;

  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  // A count of 0 with NULL rectangles clears the whole viewport. The flags choose which buffers
  // are touched, and z and stencil matter only with their own flag.
  virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                        DWORD stencil) = 0;

  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
  virtual HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  virtual HRESULT SetViewport(const D3DVIEWPORT8* viewport) = 0;
  virtual HRESULT GetViewport(D3DVIEWPORT8* viewport) = 0;
  virtual HRESULT SetMaterial(const D3DMATERIAL8* material) = 0;
  virtual HRESULT GetMaterial(D3DMATERIAL8* material) = 0;
  virtual HRESULT SetLight(DWORD index, const D3DLIGHT8* light) = 0;
  virtual HRESULT GetLight(DWORD index, D3DLIGHT8* light) = 0;
  virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
  virtual HRESULT GetLightEnable(DWORD index, BOOL* enable) = 0;
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
  virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) = 0;
  // NULL unbinds the stage. The parameter is the base type, so a texture can be passed without a
  // cast.
  virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) = 0;
  virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;
  virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
  virtual HRESULT ValidateDevice(DWORD* passes) = 0;

  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
  // startIndex counts indices, not bytes. minIndex and numVertices describe the range of vertices
  // the indices touch: indices 4 to 9 mean 4 and 6.
  virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                       UINT startIndex, UINT primitiveCount) = 0;
  // Draws from user memory; afterwards stream 0 (and, for the indexed form, the indices) is unset.
  virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                  UINT stride) = 0;
  virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                         UINT primitiveCount, const void* indices,
                                         D3DFORMAT indexFormat, const void* vertices,
                                         UINT stride) = 0;

  // Fixed-function only: the handle is an FVF code.
  virtual HRESULT SetVertexShader(DWORD handle) = 0;
  virtual HRESULT GetVertexShader(DWORD* handle) = 0;
  // The stride has to equal the vertex size implied by the current format code, 32 for 0x112, or
  // later vertices are read from shifted positions.
  virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) = 0;
  virtual HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) = 0;
  // The base is added to every index of a draw: with 100, index 5 fetches vertex 105. Several
  // meshes can so share one vertex buffer while their indices start at 0.
  virtual HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) = 0;
  virtual HRESULT GetIndices(IDirect3DIndexBuffer8** buffer, UINT* baseVertexIndex) = 0;
};

// Answers questions about adapters and formats before a device exists, then makes the device.
// Modes are numbered from 0 to GetAdapterModeCount - 1.
struct IDirect3D8 : IUnknown {
  virtual UINT GetAdapterCount() = 0;
  virtual UINT GetAdapterModeCount(UINT adapter) = 0;
  virtual HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) = 0;
  virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
  virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                  D3DFORMAT backBufferFormat, BOOL windowed) = 0;
  virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                    DWORD usage, D3DRESOURCETYPE resourceType,
                                    D3DFORMAT checkFormat) = 0;
  virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                             BOOL windowed, D3DMULTISAMPLE_TYPE multiSample) = 0;
  virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                         D3DFORMAT renderTargetFormat,
                                         D3DFORMAT depthStencilFormat) = 0;
  virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) = 0;
  // On success the device carries a reference owned by the caller, who releases it when finished.
  virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                               D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) = 0;
};

// Returns a new Direct3D object (one reference), or NULL for any other SDK version or when the
// video subsystem cannot start.
IDirect3D8* Direct3DCreate8(UINT sdkVersion);
