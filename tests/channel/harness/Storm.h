#pragma once

#include <functional>
#include <random>
#include <string>

// Some 60 KB at most of what a broken client might send on either kind of channel: sound messages
// of a few connections, among them impossible sizes, cut messages and noise.
std::string HostileStream(std::mt19937& random);

// Four threads make that many servers of both kinds in all, feed them hostile streams and commands,
// and destroy their own and each other's, by id and by name. The seed fixes what each thread does;
// how they interleave is up to the system. No server is left.
void RunStorm(int servers, unsigned seed);

// Runs `warmUp` and then `work`. Describes what the process still holds of `work` once its threads
// have had time to end: channels, handles, threads or memory. Empty when that is nothing.
std::string FindLeaks(const std::function<void()>& warmUp, const std::function<void()>& work);
