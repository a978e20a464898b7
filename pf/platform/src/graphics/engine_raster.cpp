// The engine's scan converter: filled polygons to device pixels (the
// pixels whose centres lie inside), and the outline of a wide stroke.
#include <algorithm>
#include <cmath>

#include "engine_internal.h"

namespace pfeng {

namespace {

// One polygon side in pixels, stored with y0 < y1; dir keeps the way it was drawn, 1 for growing y
// and -1 for falling y.
struct Edge {
    double x0, y0, x1, y1;
    int dir;
};

}  // namespace

// Samples each pixel row at its centre line, turns neighbouring crossings into spans and joins
// equal rows into taller rectangles. Returns false once out holds more than maxRects, and true
// with out empty when there is no side to fill from.
bool ScanPolygons(const std::vector<std::vector<POINTFIX>>& polygons, bool winding,
                  const RECTL& limit, Rects& out, size_t maxRects) {
    out.clear();
    std::vector<Edge> edges;
    double minY = 1e300, maxY = -1e300;
    for (const auto& poly : polygons) {
        if (poly.size() < 2) continue;
        for (size_t i = 0; i < poly.size(); ++i) {
            const POINTFIX& a = poly[i];
            const POINTFIX& b = poly[(i + 1) % poly.size()];
            // A horizontal side crosses no centre line, and the crossing formula below would
            // divide by zero for it.
            if (a.y == b.y) continue;
            Edge e{a.x / 16.0, a.y / 16.0, b.x / 16.0, b.y / 16.0, a.y < b.y ? 1 : -1};
            if (e.y0 > e.y1) {
                std::swap(e.x0, e.x1);
                std::swap(e.y0, e.y1);
            }
            minY = std::min(minY, e.y0);
            maxY = std::max(maxY, e.y1);
            edges.push_back(e);
        }
    }
    if (edges.empty()) return true;
    const LONG top = std::max<LONG>(limit.top, static_cast<LONG>(std::floor(minY)));
    const LONG bottom = std::min<LONG>(limit.bottom, static_cast<LONG>(std::ceil(maxY)) + 1);
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
    std::vector<std::pair<LONG, LONG>> previous;
    size_t previousStart = 0;
    std::vector<std::pair<double, int>> crossings;
    for (LONG y = top; y < bottom; ++y) {
        const double yc = y + 0.5;
        crossings.clear();
        // Edges are sorted by y0, so the first one that starts below the centre line ends the
        // search. Each covers y0 <= yc < y1, so a vertex shared by two sides is not counted twice.
        for (const Edge& e : edges) {
            if (e.y0 > yc) break;
            if (yc >= e.y1) continue;
            crossings.emplace_back(e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir);
        }
        std::sort(crossings.begin(), crossings.end());
        std::vector<std::pair<LONG, LONG>> spans;
        int count = 0;
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            // Winding adds up directions, the other rule flips between 0 and 1. Across two nested
            // squares drawn the same way, winding gives 1, 2, 1 and fills the inner one; flipping
            // gives 1, 0, 1 and leaves it empty.
            count = winding ? count + crossings[i].second : count ^ 1;
            if (count == 0) continue;
            // Pixels whose centre x + 0.5 lies in [xa, xb).
            const double xa = crossings[i].first, xb = crossings[i + 1].first;
            // For xa 2.5 and xb 4.5 this gives 2 and 4, so pixels 2 and 3 are filled; a shape that
            // starts at 4.5 takes pixel 4, without overlap or gap.
            LONG left = static_cast<LONG>(std::ceil(xa - 0.5));
            LONG right = static_cast<LONG>(std::ceil(xb - 0.5));
            left = std::max(left, limit.left);
            right = std::min(right, limit.right);
            if (left >= right) continue;
            if (!spans.empty() && spans.back().second >= left)
                spans.back().second = std::max(spans.back().second, right);
            else
                spans.emplace_back(left, right);
        }
        // A row with the same spans directly below stretches the last rectangles. previousStart
        // stays where it is, so a third equal row stretches the same ones.
        if (!spans.empty() && spans == previous && !out.empty() && out.back().bottom == y) {
            for (size_t k = previousStart; k < out.size(); ++k) out[k].bottom = y + 1;
        } else {
            previousStart = out.size();
            for (const auto& s : spans) out.push_back(RECTL{s.first, y, s.second, y + 1});
            if (out.size() > maxRects) return false;
        }
        previous = std::move(spans);
    }
    return true;
}

// Returns one quad for each segment and octagons at the points. They overlap, so they must be
// filled with the winding rule. A closed line also gets the side from its last point to its first.
std::vector<std::vector<POINTFIX>> WidenStroke(const std::vector<std::vector<POINTFIX>>& lines,
                                               const std::vector<bool>& closed, double width) {
    std::vector<std::vector<POINTFIX>> out;
    const double half = std::max(width, 1.0) * 8.0;  // half the width, 28.4
    auto fix = [](double v) { return static_cast<FIX>(std::lround(v)); };
    auto joint = [&](const POINTFIX& p) {
        std::vector<POINTFIX> octagon;
        for (int k = 0; k < 8; ++k) {
            const double a = (k + 0.5) * 3.14159265358979 / 4.0;
            octagon.push_back(
                POINTFIX{fix(p.x + half * std::cos(a)), fix(p.y + half * std::sin(a))});
        }
        out.push_back(std::move(octagon));
    };
    for (size_t l = 0; l < lines.size(); ++l) {
        const auto& line = lines[l];
        if (line.empty()) continue;
        const size_t n = line.size();
        const size_t segments = (l < closed.size() && closed[l]) ? n : n - 1;
        if (n == 1) joint(line[0]);
        for (size_t i = 0; i < segments; ++i) {
            const POINTFIX& a = line[i];
            const POINTFIX& b = line[(i + 1) % n];
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double len = std::sqrt(dx * dx + dy * dy);
            // Coincident points give no direction; the octagons cover them.
            if (len == 0) continue;
            const double nx = -dy / len * half, ny = dx / len * half;
            // Oriented one way round, so that winding unites them.
            std::vector<POINTFIX> quad{
                POINTFIX{fix(a.x + nx), fix(a.y + ny)}, POINTFIX{fix(b.x + nx), fix(b.y + ny)},
                POINTFIX{fix(b.x - nx), fix(b.y - ny)}, POINTFIX{fix(a.x - nx), fix(a.y - ny)}};
            const double area = (static_cast<double>(quad[1].x) - quad[0].x) *
                                    (static_cast<double>(quad[2].y) - quad[0].y) -
                                (static_cast<double>(quad[2].x) - quad[0].x) *
                                    (static_cast<double>(quad[1].y) - quad[0].y);
            // For a at (0, 0), b at (160, 0) and width 1, half is 8 and area is -2560, so the quad
            // is reversed and runs the way the octagons do.
            if (area < 0) std::reverse(quad.begin(), quad.end());
            out.push_back(std::move(quad));
        }
        for (size_t i = 0; i < n; ++i) joint(line[i]);
    }
    return out;
}

}  // namespace pfeng
