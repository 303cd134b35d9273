#pragma once
// The 2D physics module's steps as the player loop's 2D hooks call them. The 2D module sets its
// interface when it is created (the class init of its settings manager) and clears it with null
// when it is destroyed; without one the frame runs no 2D physics.
class IPhysics2D
{
public:
    virtual ~IPhysics2D() {}
    // Once per fixed step: advance the world, write the bodies' poses, send the messages.
    virtual void Physics2DFixedStep() = 0;
    // Once per frame after the fixed steps: the Transforms of interpolating bodies.
    virtual void Interpolate2DBodies() = 0;
};

void SetPhysics2DInterface(IPhysics2D* physics);
IPhysics2D* GetPhysics2DInterface();
