#pragma once
// The parts of the core benchmark program (bench_core): each part's set-up and tear-down,
// run by the program's hooks in CoreBench.cpp.
void SerializeBenchSetUp();
void SerializeBenchTearDown();
void InstantiateBenchSetUp();
void InstantiateBenchTearDown();
