#pragma once
// The Metal stand-in: a command-recording layer in plain C++ that offers the calls the Metal
// device makes, with the behaviour it relies on. Buffers and textures live in host memory and
// are bounds-checked; state objects are made from descriptors; encoders record every call with
// its arguments and validate it; clears, blits, getBytes and replaceRegion are executed for
// real, draws are only recorded (they produce no pixels).
//
// Objects are reference counted: `Ref<T>` is a strong reference, every class keeps a counter
// of its live objects so tests can check that nothing outlives the device, and every misuse
// the stand-in detects is kept as a validation message (tests expect none unless they provoke
// one on purpose).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mtl
{
class Object
{
public:
    explicit Object(const char* className);
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    void Retain() { ++m_RetainCount; }
    void Release();
    int GetRetainCount() const { return m_RetainCount; }
    const char* GetClassName() const { return m_ClassName; }

    std::string label;

private:
    const char* m_ClassName;
    int m_RetainCount = 1;
};

// A strong reference. `Ref<T>::Adopt` takes over the reference a `new...` call returns.
template <class T>
class Ref
{
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : m_Object(object)
    {
        if (m_Object != nullptr)
            m_Object->Retain();
    }
    static Ref Adopt(T* object)
    {
        Ref r;
        r.m_Object = object;
        return r;
    }
    Ref(const Ref& o) : Ref(o.m_Object) {}
    Ref(Ref&& o) noexcept : m_Object(o.m_Object) { o.m_Object = nullptr; }
    template <class U>
    Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.Get()))
    {
    }
    ~Ref() { Reset(); }
    Ref& operator=(const Ref& o)
    {
        Ref copy(o);
        std::swap(m_Object, copy.m_Object);
        return *this;
    }
    Ref& operator=(Ref&& o) noexcept
    {
        std::swap(m_Object, o.m_Object);
        return *this;
    }
    Ref& operator=(std::nullptr_t)
    {
        Reset();
        return *this;
    }
    void Reset()
    {
        T* object = m_Object;
        m_Object = nullptr;
        if (object != nullptr)
            object->Release();
    }
    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }
    bool operator==(const Ref& o) const { return m_Object == o.m_Object; }
    bool operator!=(const Ref& o) const { return m_Object != o.m_Object; }
    bool operator==(std::nullptr_t) const { return m_Object == nullptr; }
    bool operator!=(std::nullptr_t) const { return m_Object != nullptr; }

private:
    T* m_Object = nullptr;
};

// Live objects of one class (by the class name the object was made with), and of all classes.
int LiveObjectCount(const char* className);
int TotalLiveObjectCount();
// "ClassName: n" lines of every class with live objects (for test failure messages).
std::string DescribeLiveObjects();

// Validation: every misuse found is kept here, in order.
void ReportValidationError(const std::string& message);
const std::vector<std::string>& GetValidationErrors();
void ClearValidationErrors();

// An error the way the framework returns one through an out-parameter.
struct Error
{
    std::string localizedDescription;
    std::string localizedFailureReason;
};
} // namespace mtl
