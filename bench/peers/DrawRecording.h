#pragma once
// A recorded stretch of frames: what the game's window renderer was asked to draw, frame by
// frame, so that a program with none of the engine can draw the same pictures the same way.
// Written by bench_peers --record, read by sdl_peer and the pixi page (tests/web/peers/).
//
// The file starts with text lines, each ending in '\n':
//   apdraw 1
//   size W H                       the window in pixels
//   texture ID W H KIND PATH       one per picture, IDs 0, 1, ... in order; KIND is "drawn"
//                                  (some frame draws it) or "held" (the game held it in its
//                                  texture cache during the stretch without drawing it);
//                                  PATH is absolute, a PNG or JPG (pictures that are no file
//                                  of their own, such as texture archives or glyph pages made
//                                  at run time, are written beside the recording as PNGs)
//   frames N
// and goes on with N frames, binary, little-endian:
//   u32 batches, u32 vertices, u32 indices
//   batches  x { i32 texture ID (-1: colour only), u32 blend (0 normal, 1 additive),
//                u32 first index, u32 index count }
//   vertices x { f32 x, f32 y (window pixels, origin top-left), f32 u, f32 v (0..1, origin
//                top-left), u8 r, g, b, a (straight alpha) }                  20 bytes each
//   indices  x u32 (into this frame's vertices; three per triangle, a quad is two)
// Blending is straight alpha: normal is src*a + dst*(1-a), additive is src*a + dst.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace recording {

struct Vertex {
    float x, y, u, v;
    uint8_t r, g, b, a;
};
static_assert(sizeof(Vertex) == 20);

struct Batch {
    int32_t texture;
    uint32_t blend;
    uint32_t firstIndex;
    uint32_t indexCount;
};
static_assert(sizeof(Batch) == 16);

struct Picture {
    int id = 0, width = 0, height = 0;
    bool drawn = false;
    std::string path;
};

struct Frame {
    std::vector<Batch> batches;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
};

// Reads the header, then one frame at a time (a whole stretch of frames can be larger than
// what a replay should hold in memory).
class Reader {
  public:
    bool open(const std::string& file, std::string& error) {
        f_ = std::fopen(file.c_str(), "rb");
        if (!f_) return fail(error, "cannot open " + file);
        char line[4200];
        if (!std::fgets(line, sizeof line, f_) || std::strcmp(line, "apdraw 1\n") != 0)
            return fail(error, file + ": not a draw recording (no \"apdraw 1\" line)");
        while (std::fgets(line, sizeof line, f_)) {
            Picture p;
            char kind[16], path[4097];
            unsigned n = 0;
            if (std::sscanf(line, "size %d %d", &width, &height) == 2) continue;
            if (std::sscanf(line, "texture %d %d %d %15s %4096[^\n]", &p.id, &p.width, &p.height,
                            kind, path) == 5) {
                if (p.id != int(pictures.size()))
                    return fail(error, file + ": texture ids out of order");
                p.drawn = std::strcmp(kind, "drawn") == 0;
                p.path = path;
                pictures.push_back(p);
                continue;
            }
            if (std::sscanf(line, "frames %u", &n) == 1) {
                frames = n;
                if (width <= 0 || height <= 0) return fail(error, file + ": no size line");
                return true;
            }
            return fail(error, file + ": unexpected line: " + line);
        }
        return fail(error, file + ": truncated header");
    }
    ~Reader() {
        if (f_) std::fclose(f_);
    }
    // The next frame; false at the end or on a damaged frame (then `error` says which).
    bool next(Frame& out, std::string& error) {
        if (read_ >= frames) return false;
        uint32_t n[3];
        if (std::fread(n, sizeof n, 1, f_) != 1 || n[0] > (1u << 20) || n[1] > (1u << 24) ||
            n[2] > (1u << 26))
            return fail(error, "frame " + std::to_string(read_) + ": truncated or damaged");
        out.batches.resize(n[0]);
        out.vertices.resize(n[1]);
        out.indices.resize(n[2]);
        if ((n[0] && std::fread(out.batches.data(), sizeof(Batch), n[0], f_) != n[0]) ||
            (n[1] && std::fread(out.vertices.data(), sizeof(Vertex), n[1], f_) != n[1]) ||
            (n[2] && std::fread(out.indices.data(), sizeof(uint32_t), n[2], f_) != n[2]))
            return fail(error, "frame " + std::to_string(read_) + ": truncated");
        for (const Batch& b : out.batches)
            if (b.texture >= int(pictures.size()) || b.texture < -1 ||
                uint64_t(b.firstIndex) + b.indexCount > n[2] || b.indexCount % 3 != 0)
                return fail(error, "frame " + std::to_string(read_) + ": bad batch");
        for (uint32_t i : out.indices)
            if (i >= n[1]) return fail(error, "frame " + std::to_string(read_) + ": bad index");
        ++read_;
        return true;
    }

    int width = 0, height = 0;
    unsigned frames = 0;
    std::vector<Picture> pictures;

  private:
    bool fail(std::string& error, const std::string& what) {
        error = what;
        return false;
    }
    FILE* f_ = nullptr;
    unsigned read_ = 0;
};

inline void writeFrame(FILE* f, const Frame& fr) {
    const uint32_t n[3] = {uint32_t(fr.batches.size()), uint32_t(fr.vertices.size()),
                           uint32_t(fr.indices.size())};
    std::fwrite(n, sizeof n, 1, f);
    std::fwrite(fr.batches.data(), sizeof(Batch), fr.batches.size(), f);
    std::fwrite(fr.vertices.data(), sizeof(Vertex), fr.vertices.size(), f);
    std::fwrite(fr.indices.data(), sizeof(uint32_t), fr.indices.size(), f);
}

}  // namespace recording
