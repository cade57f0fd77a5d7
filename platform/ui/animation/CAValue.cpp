/*
 * Blends and adds animation values by dispatching on the kind held in the CAValue variant.
 * CAValueInterpolate visits the first value and calls the matching lerp overload, which breaks a
 * compound value down to doubles; CAValueAdd tries the kinds one after another. Both compare the
 * variants' indexes first, which is what lets them call std::get on the second value without it
 * throwing.
 */
#include "platform/ui/animation/CAValue.h"

namespace platform {

namespace {
// f is not clamped: 1.5 between 10 and 20 gives 25, so a curve that overshoots carries through.
double lerp(double a, double b, double f) { return a + (b - a) * f; }
CGPoint lerp(CGPoint a, CGPoint b, double f) { return {lerp(a.x, b.x, f), lerp(a.y, b.y, f)}; }
CGSize lerp(CGSize a, CGSize b, double f) { return {lerp(a.width, b.width, f), lerp(a.height, b.height, f)}; }
CGRect lerp(const CGRect& a, const CGRect& b, double f) { return {lerp(a.origin, b.origin, f), lerp(a.size, b.size, f)}; }
CGColor lerp(const CGColor& a, const CGColor& b, double f) {
    return {lerp(a.red, b.red, f), lerp(a.green, b.green, f), lerp(a.blue, b.blue, f), lerp(a.alpha, b.alpha, f)};
}
// Blends each matrix entry on its own, with no split into rotation and scale: halfway between the
// identity and a half turn about z, m11 and m22 are both (1 - 1) / 2 = 0.
CATransform3D lerp(const CATransform3D& a, const CATransform3D& b, double f) {
    const CGFloat* pa = &a.m11;
    const CGFloat* pb = &b.m11;
    CATransform3D r;
    CGFloat* pr = &r.m11;
    for (int i = 0; i < 16; ++i) pr[i] = lerp(pa[i], pb[i], f);
    return r;
}
template <typename T>
std::vector<T> lerp(const std::vector<T>& a, const std::vector<T>& b, double f) {
    // Indexes b by a's length, so the caller must have checked that the sizes match, as
    // CAValueInterpolate does.
    std::vector<T> r(a.size());
    for (size_t i = 0; i < a.size(); ++i) r[i] = lerp(a[i], b[i], f);
    return r;
}
}  // namespace

CAValue CAValueInterpolate(const CAValue& a, const CAValue& b, double f) {
    if (a.index() != b.index()) return f < 0.5 ? a : b;
    return std::visit(
        [&](const auto& va) -> CAValue {
            using T = std::decay_t<decltype(va)>;
            const T& vb = std::get<T>(b);
            if constexpr (std::is_same_v<T, std::monostate>) {
                return va;
            } else if constexpr (std::is_same_v<T, std::vector<CGColor>> || std::is_same_v<T, std::vector<double>>) {
                if (va.size() != vb.size()) return f < 0.5 ? a : b;
                return lerp(va, vb, f);
            } else {
                return lerp(va, vb, f);
            }
        },
        a);
}

CAValue CAValueAdd(const CAValue& a, const CAValue& b) {
    if (a.index() != b.index()) return b;
    if (auto* x = std::get_if<double>(&a)) return *x + std::get<double>(b);
    if (auto* p = std::get_if<CGPoint>(&a)) {
        auto q = std::get<CGPoint>(b);
        return CGPoint{p->x + q.x, p->y + q.y};
    }
    if (auto* s = std::get_if<CGSize>(&a)) {
        auto q = std::get<CGSize>(b);
        return CGSize{s->width + q.width, s->height + q.height};
    }
    if (auto* r = std::get_if<CGRect>(&a)) {
        auto q = std::get<CGRect>(b);
        return CGRect{{r->origin.x + q.origin.x, r->origin.y + q.origin.y},
                      {r->size.width + q.size.width, r->size.height + q.size.height}};
    }
    if (auto* v = std::get_if<std::vector<double>>(&a)) {
        auto& w = std::get<std::vector<double>>(b);
        if (v->size() != w.size()) return b;
        std::vector<double> out(v->size());
        for (size_t i = 0; i < v->size(); ++i) out[i] = (*v)[i] + w[i];
        return out;
    }
    // Transforms combine by matrix product with a applied first, so the order of the arguments
    // matters here.
    if (auto* t = std::get_if<CATransform3D>(&a)) return CATransform3DConcat(*t, std::get<CATransform3D>(b));
    return b;
}

}  // namespace platform
