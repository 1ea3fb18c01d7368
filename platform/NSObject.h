#pragma once

// Root of the platform's object classes. It carries no state; it exists so that
// the classes built on it read as they do on the platform they mirror.
class NSObject {
public:
    NSObject() = default;
    virtual ~NSObject() = default;
    NSObject(const NSObject&) = delete;
    NSObject& operator=(const NSObject&) = delete;
};
