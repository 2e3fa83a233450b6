#pragma once
// The base of every class that can be created by ProgID.
namespace com {

class Object {
 public:
  virtual ~Object() = default;
};

}  // namespace com
