#pragma once
// Intrusive reference counting. Objects start with a count of 0; the first RefPtr takes it to 1.
#include <cstddef>
#include <type_traits>
#include <utility>

namespace engine {

class Ref {
  public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref() = default;

    void retain() { ++refCount_; }
    void release() {
        if (--refCount_ == 0) delete this;
    }
    int refCount() const { return refCount_; }

  private:
    int refCount_ = 0;
};

// Taking ownership of a raw pointer is always spelled out (RefPtr<T>(p) or makeRef); a RefPtr
// converts implicitly only upwards, to a base class; going down is refCast, which checks.
template <typename T>
class RefPtr {
  public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    explicit RefPtr(T* p) : p_(p) {
        if (p_) p_->retain();
    }
    RefPtr(const RefPtr& o) : RefPtr(o.p_) {}
    RefPtr(RefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <typename U>
    requires std::is_convertible_v<U*, T*> RefPtr(const RefPtr<U>& o)
        : RefPtr(static_cast<T*>(o.get())) {}
    template <typename U>
    requires std::is_convertible_v<U*, T*> RefPtr(RefPtr<U>&& o)
    noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~RefPtr() {
        if (p_) p_->release();
    }
    RefPtr& operator=(RefPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const RefPtr& o) const { return p_ == o.p_; }
    bool operator==(const T* o) const { return p_ == o; }

  private:
    template <typename U>
    friend class RefPtr;
    T* p_ = nullptr;
};

template <typename T, typename... Args>
[[nodiscard]] RefPtr<T> makeRef(Args&&... args) {
    return RefPtr<T>(new T(std::forward<Args>(args)...));
}

// Down-cast helper: null when the object is not a U.
template <typename U, typename T>
[[nodiscard]] RefPtr<U> refCast(const RefPtr<T>& p) {
    return RefPtr<U>(dynamic_cast<U*>(p.get()));
}

}  // namespace engine
