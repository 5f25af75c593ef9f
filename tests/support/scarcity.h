#pragma once

namespace velarn::test {

enum class Resource { kMemory, kThread };

/// While it lives, the request for `resource` (operator new, or the start of a thread) that follows
/// `granted` successful ones fails, on whichever thread it is made.
class Scarcity {
 public:
  Scarcity(Resource resource, int granted);
  ~Scarcity();
  Scarcity(const Scarcity&) = delete;
  Scarcity& operator=(const Scarcity&) = delete;

  /// Whether that request has been made.
  bool Struck() const;

 private:
  Resource resource;
};

}  // namespace velarn::test
