/*
 * Emits and ages particles on the engine's clock. A play reseeds the generator, so equal settings
 * repeat the same effect, and begins with a burst; each update then emits by rate, moves all
 * particles and drops the expired ones. The stop action follows once emission has ended and the
 * list is empty.
 */
#include "platform/ui/particles.h"

#include "platform/core/engine.h"

namespace platform {

Color MinMaxColor::Pick(Random& random) const {
  if (!randomBetweenTwoColors) return min;
  return min.Lerp(max, random.Float(0, 1));
}

void ParticleSystem::Play() {
  random_.Seed(static_cast<int>(randomSeed));
  playing_ = played_ = true;
  time_ = 0;
  emitCarry_ = 0;
  ReserveParticles();
  Emit(burstCount);
}

void ParticleSystem::Stop() { playing_ = false; }

void ParticleSystem::Emit(int count) {
  const Vec3 origin = transform().position();
  for (int i = 0; i < count && particleCount() < maxParticles; ++i) {
    Vec2 dir = random_.InsideUnitCircle();
    const float len = dir.Length();
    // A draw at the exact centre has no direction, so it goes straight up.
    dir = len > 0 ? dir / len : Vec2{0, 1};
    Particle p;
    p.position = origin;
    p.velocity = Vec3(dir) * startSpeed;
    p.color = startColor.Pick(random_);
    p.size = startSize;
    p.lifetime = startLifetime;
    particles_.push_back(p);
  }
}

void ParticleSystem::Start() {
  if (playOnAwake) Play();
}

void ParticleSystem::Update() {
  const float dt = engine().clock().DeltaTime();
  if (playing_) {
    time_ += dt;
    emitCarry_ += rateOverTime * dt;
    const int n = static_cast<int>(emitCarry_);
    // The fraction carries over: 30 per second at 1/60 s adds 0.5 a frame, one particle every
    // second frame.
    emitCarry_ -= static_cast<float>(n);
    Emit(n);
    if (time_ >= duration) {
      if (loop) {
        time_ = 0;
        Emit(burstCount);
      } else {
        playing_ = false;
      }
    }
  }
  const Vec3 gravity{0, -9.81f * gravityModifier, 0};
  for (Particle& p : particles_) {
    p.age += dt;
    p.velocity += gravity * dt;
    p.position += p.velocity * dt;
  }
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });

  if (played_ && !IsAlive()) {
    // Cleared before acting, so the stop action runs once per play.
    played_ = false;
    if (stopAction == StopAction::Destroy)
      scene().Destroy(gameObject());
    else if (stopAction == StopAction::Disable)
      gameObject().SetActive(false);
  }
}

}  // namespace platform
