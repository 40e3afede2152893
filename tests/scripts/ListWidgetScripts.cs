// Script side of the widget tests: a lobby's code filling a list, reacting to
// a selection, laying out tags and reading a painted stroke.
using System;
using Velmora;
using Velmora.Engine;
using Velmora.Engine.UI;
using Velmora.UI;

namespace ListWidgetScripts {
  public static class Probe {
    static string log = "";

    public static string FillList(SceneObject listObject) {
      var list = listObject.GetBehaviour<ScrollList>();
      list.handleRenderer += (index, item) => item.name = "Level " + (index + 1);
      list.handleRenderer += (index, item) => { if (index == 3) throw new InvalidOperationException("level 4 is locked"); };
      Action<int, SceneObject> noted = (index, item) => log += "selected " + index + " " + item.name + ";";
      list.handleSelected += noted;
      list.handleSelected += noted;
      list.handleSelected -= noted;  // once is enough
      list.gap = new Vector2(0f, 2f);
      list.ItemCount = 20;
      return list.GetType().Name + "|" + (list is ToggleGroup) + "|" + list.ItemCount + "|" + list.orientation + "|" +
             list.gap.y + "|" + list.itemRenderer.name;
    }

    public static string Selection(SceneObject listObject) {
      var list = listObject.GetBehaviour<ScrollList>();
      string answer = log + list.SelectedIndex;
      list.SelectedIndex = 99;
      answer += "|" + list.SelectedIndex;
      list.ItemCount = -1;
      return answer + "|" + list.ItemCount;
    }

    public static string Arrange(SceneObject panel) {
      var flow = panel.GetBehaviour<FlowLayoutGroup>();
      flow.padding = new Vector2(10f, 5f);
      flow.spacing = new Vector2(5f, 4f);
      flow.skipInactive = true;
      flow.FlushImmediate();
      var relation = panel.GetBehaviour<RectRelation>();
      relation.types = new[] { RectRelationType.Width, RectRelationType.Right };
      relation.realTime = true;
      relation.Record(true);
      return flow.padding + "|" + flow.skipInactive + "|" + string.Join(",", Array.ConvertAll(relation.types, t => t.ToString())) +
             "|" + relation.target.name;
    }

    static int painted;
    public static string Paint(SceneObject boardObject) {
      var board = boardObject.GetBehaviour<PaintingBoard>();
      bool none = board.handlePainted == null;
      board.handlePainted = () => ++painted;
      board.tint = new Color(1f, 0f, 0f, 1f);
      board.thickness = 4f;
      board.onlyOneChance = false;
      board.AddPoint(new Vector2(-5f, 0f));
      return none + "|" + (board.handlePainted != null) + "|" + board.points.Length + "|" + board.tint + "|" + board.thickness;
    }

    public static string ReadStroke(SceneObject boardObject) {
      var board = boardObject.GetBehaviour<PaintingBoard>();
      var points = board.points;
      string answer = painted + "|" + points.Length + "|" + points[points.Length - 1];
      board.Erase();
      return answer + "|" + board.points.Length;
    }
  }
}
