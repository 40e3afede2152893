// The default JSON mapper of scripts, which start-up installs as JsonUtil.Parse
// and JsonUtil.Stringify: the framework's DataContractJsonSerializer, with maps
// written as JSON objects.
//
// A record is a class with a public parameterless constructor; its public
// fields and read/write properties map to JSON members of the same name.
// Lists and arrays are JSON arrays, Dictionary<string, T> is a JSON object.
// Members the text lacks keep their defaults; members the class lacks are
// ignored. [DataContract] / [DataMember(Name = "...")] (reference
// System.Runtime.Serialization) choose other names or leave members out.
//
//   Parse("null", t)   null
//   Parse("", t)       SerializationException, like any malformed text or a
//                      member of the wrong kind
//   Stringify(null)    "null"
// Texts are UTF-8; output is compact, members in alphabetical order.
using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Runtime.Serialization;
using System.Runtime.Serialization.Json;
using System.Text;

namespace Velmora.Utils {
  public static class JsonMapper {
    static readonly Dictionary<Type, DataContractJsonSerializer> serializers =
        new Dictionary<Type, DataContractJsonSerializer>();

    // A new object of `type` read from `json`, or null for JSON null.
    public static object Parse(string json, Type type) {
      if (json == null) throw new ArgumentNullException("json");
      DataContractJsonSerializer serializer = SerializerOf(type);
      using (var stream = new MemoryStream(Encoding.UTF8.GetBytes(json), false)) {
        try {
          return serializer.ReadObject(stream);
        } catch (TargetInvocationException e) when (e.InnerException != null) {
          // A member's value that does not convert ("many" for an int) fails inside reflection.
          throw new SerializationException(type.FullName + ": " + e.InnerException.Message, e.InnerException);
        }
      }
    }

    // The JSON text of `obj`, by its run-time type.
    public static string Stringify(object obj) {
      if (obj == null) return "null";
      using (var stream = new MemoryStream()) {
        SerializerOf(obj.GetType()).WriteObject(stream, obj);
        return Encoding.UTF8.GetString(stream.GetBuffer(), 0, (int)stream.Length);
      }
    }

    // Building a serializer inspects the whole type, so each is made once.
    static DataContractJsonSerializer SerializerOf(Type type) {
      if (type == null) throw new ArgumentNullException("type");
      lock (serializers) {
        DataContractJsonSerializer serializer;
        if (!serializers.TryGetValue(type, out serializer)) {
          var settings = new DataContractJsonSerializerSettings { UseSimpleDictionaryFormat = true };
          serializer = new DataContractJsonSerializer(type, settings);
          serializers.Add(type, serializer);
        }
        return serializer;
      }
    }
  }
}
