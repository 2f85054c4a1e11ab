#pragma once
// The headless driver of the engine and game tests and the benchmarks: the host in virtual
// time, plus searches over the running scene. See engine/host/Host.h for what one sets up.
#include <functional>
#include <string>
#include <vector>

#include "engine/host/Host.h"

namespace engine {

using DriverOptions = HostOptions;

class Driver : public Host {
  public:
    using Host::Host;

    // Depth first over the running scene (the scene itself included), in child order.
    Node* find(const std::string& name) const;
    Node* findByTag(int tag) const;
    std::vector<Node*> findAll(const std::function<bool(Node*)>& predicate) const;
    template <typename T>
    std::vector<T*> findAllOf() const {
        std::vector<T*> out;
        for (Node* n : findAll([](Node* m) { return dynamic_cast<T*>(m) != nullptr; }))
            out.push_back(static_cast<T*>(n));
        return out;
    }
};

}  // namespace engine
