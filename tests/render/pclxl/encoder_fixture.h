// An engine record whose output stream writes into a file of a fresh
// machine, so that a test can read back exactly the bytes the encoder wrote.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/files.h"
#include "render/frontend/render_pdev.h"
#include "render/pagecontrol/output_stream.h"
#include "support/pclxl_reader.h"
#include "support/test_machine.h"

class EncoderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Zqpf::InitRenderPDEV(&pdev);
        pdev.output = std::make_unique<Zqpf::OutputStream>();
        Zqpf::OutputStreamInit(pdev.output.get(), nullptr);
        ASSERT_EQ(Zqpf::OutputOpenFile(pdev.output.get(), u"C:\\out.bin"), 0);
    }

    // Everything written so far.
    std::string Bytes() {
        EXPECT_EQ(Zqpf::OutputFlush(pdev.output.get()), 0);
        std::ifstream in(PfHostPath(u"C:\\out.bin"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The written bytes decoded; a decoding failure fails the test.
    pclxl_test::Stream Decoded() {
        pclxl_test::Stream stream;
        std::string error;
        EXPECT_TRUE(pclxl_test::Decode(Bytes(), &stream, &error)) << error;
        return stream;
    }

    static std::string Hex(const std::string& bytes) {
        static const char* digits = "0123456789ABCDEF";
        std::string out;
        for (unsigned char c : bytes) {
            if (!out.empty()) out += ' ';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    }

    static std::string B(std::initializer_list<int> bytes) {
        std::string s;
        for (int b : bytes) s += static_cast<char>(b);
        return s;
    }

    TestMachine machine;
    Zqpf::RenderPDEV pdev;
};
